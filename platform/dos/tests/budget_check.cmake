# Runs check_image.sh on a copy of a built program, first with a budget that holds it, then
# with one a byte short of its size in memory, which must fail and delete the copy.
#   cmake -DCHECK=... -DELF=... -DEXE=... -DOBJDUMP=... -DNM=... -DWORK=<folder> -P budget_check.cmake
file(MAKE_DIRECTORY ${WORK})
set(copy ${WORK}/install.exe)
file(COPY_FILE ${EXE} ${copy})
execute_process(COMMAND sh ${CHECK} ${ELF} ${copy} ${OBJDUMP} ${NM} 614400
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT status EQUAL 0 OR NOT out MATCHES "in memory ([0-9]+) bytes")
  message(FATAL_ERROR "the check failed on the 600 KB budget")
endif()
math(EXPR short "${CMAKE_MATCH_1} - 1")
execute_process(COMMAND sh ${CHECK} ${ELF} ${copy} ${OBJDUMP} ${NM} ${short}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed an image over its budget")
endif()
if(NOT out MATCHES "1 more than the ${short}-byte conventional-memory budget")
  message(FATAL_ERROR "the check did not name the excess")
endif()
if(EXISTS ${copy})
  message(FATAL_ERROR "the check left the program over its budget in place")
endif()
