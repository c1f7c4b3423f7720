# Checks the includes of install/ against its layers. Each folder is a layer
# and may include its own headers and those of the layers before it:
#
#   dos        install/dos.h, the services of the machine
#   screen     the screen, dialogs, editor and the error record
#   files      the checked file operations and the drive measurement
#   plan       the records of the install plan
#   script     the script language: reader, conditions, probes, the script file
#   engine     the install pass, copy pipeline, decompressor, libraries
#   bootfiles  the AUTOEXEC.BAT and CONFIG.SYS updates
#   passes     compile, choices, entries, finish
#   main       the main flow, the only code that sees every layer
#
# A layer calls only into itself and the layers before it; install/CMakeLists.txt
# builds each as a library of its own and links every one alone, so that a
# call to a later layer fails the build. Two kinds of call go the other way,
# on purpose, through function pointers that the linker does not see:
#
#   - the DOS handlers: the critical-error, Ctrl-Break and stop handlers of
#     the screen layer, which DOS calls as interrupt vectors (dos.h);
#   - the exit's clean-up (screen/ui.h, `exit_cleanup`): the engine registers
#     the undoing of the output it is writing (engine/output_progress.h), and
#     exit_install, in the screen layer, runs it on every end of the program.
#
# Nothing in install/ includes a header of another part of the project; the
# tests (*_tests.cpp, *_fixture.h) may also include the shared test support,
# the PC model and mkdist's formats.
#
# The shared test support (tests/support) is under the tests of every layer,
# so of the installer it may include only the lowest layers: dos and screen
# (the test PC binds the screen record).
#
# Run as: cmake -DROOT=<source folder> -P layers.cmake
set(layers dos screen files plan script engine bootfiles passes main)
set(test_roots tests/support/ platform/pc/ tools/mkdist/)

function(layer_of path out)
  if(path STREQUAL "install/dos.h")
    set(${out} dos PARENT_SCOPE)
  elseif(path MATCHES "^install/([^/]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/install/*.h ${ROOT}/install/*.cpp)
list(SORT sources)
set(faults "")
foreach(file IN LISTS sources)
  layer_of(${file} layer)
  list(FIND layers "${layer}" rank)
  if(rank LESS 0)
    string(APPEND faults "  ${file}: its folder is in no layer\n")
    continue()
  endif()
  set(is_test FALSE)
  if(file MATCHES "_tests\\.cpp$|_fixture\\.h$")
    set(is_test TRUE)
  endif()
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    if(header MATCHES "^install/")
      layer_of(${header} target)
      list(FIND layers "${target}" target_rank)
      if(target_rank LESS 0 OR target_rank GREATER rank)
        string(APPEND faults "  ${file}: ${layer} may not include ${header}\n")
      endif()
      continue()
    endif()
    set(allowed FALSE)
    if(is_test)
      foreach(root IN LISTS test_roots)
        string(FIND "${header}" "${root}" at)
        if(at EQUAL 0)
          set(allowed TRUE)
        endif()
      endforeach()
    endif()
    if(NOT allowed)
      string(APPEND faults "  ${file}: ${layer} may not include ${header}\n")
    endif()
  endforeach()
endforeach()

set(support_layers dos screen)
file(GLOB support_headers RELATIVE ${ROOT} ${ROOT}/tests/support/*.h)
list(SORT support_headers)
foreach(file IN LISTS support_headers)
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"install/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    layer_of(${header} target)
    list(FIND support_layers "${target}" support_rank)
    if(support_rank LESS 0)
      string(APPEND faults "  ${file}: the test support may not include ${header}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the layers of install/:\n${faults}")
endif()
