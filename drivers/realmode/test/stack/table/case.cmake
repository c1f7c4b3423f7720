# An indirect call counts the deepest function whose address is taken (cmd2, through its
# section), never a function that is only defined (unused): 8 + 12 + 60 bytes.
set(STACK 2048)
set(PUSHED 52)
set(GRAPH table)
set(STATUS 0)
set(EXPECT "deepest call chain 80 bytes .* > void cmd2\\(\\) 60\\)")
