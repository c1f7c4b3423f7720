# Runs stack_check on one case of this folder and checks its exit status and what it prints.
#   cmake -DCHECK=<stack_check> -DCASE=<case folder> -P run_case.cmake
# The case's case.cmake sets STACK, PUSHED, GRAPH (the folder of .ci files and relocations,
# beside the cases), STATUS (the exit status expected) and EXPECT (a regular expression the
# output must match).
include(${CASE}/case.cmake)
get_filename_component(graph_dir ${CASE}/../${GRAPH} ABSOLUTE)
file(GLOB callgraphs ${graph_dir}/*.ci)
list(SORT callgraphs)
execute_process(
  COMMAND ${CHECK} test ${STACK} ${PUSHED} realmode_dispatch ${graph_dir}/relocations ${callgraphs}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
message("${out}")
if(NOT status EQUAL STATUS)
  message(FATAL_ERROR "stack_check ended with ${status}, not ${STATUS}")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "stack_check did not print: ${EXPECT}")
endif()
