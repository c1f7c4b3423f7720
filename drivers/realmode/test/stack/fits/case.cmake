# realmode_dispatch 8 > outer 40 > memcpy 30 (a call only the relocations show): 78 bytes.
set(STACK 100)
set(PUSHED 12)
set(GRAPH chain)
set(STATUS 0)
set(EXPECT "deepest call chain 78 bytes of the 88 .*outer\\(\\) 40 > void\\* memcpy")
