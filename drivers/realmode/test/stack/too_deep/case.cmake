# The same chain against a stack that leaves it 68 bytes.
set(STACK 80)
set(PUSHED 12)
set(GRAPH chain)
set(STATUS 1)
set(EXPECT "needs 78 bytes, 10 more than the stack has")
