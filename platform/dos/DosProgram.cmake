# ombrel_dos_program(<name> SOURCES <files...> [HEAP_MIN_KB <kb>] [INCLUDES <dirs...>])
#
# Builds the DOS program <name>.exe: the real-mode stub (stub.S) and 32-bit protected-mode code
# compiled with `g++ -m32` for a 386, linked at offset 0 by image.ld with libgcc, and turned
# into the executable (its header is part of the linked image) by objcopy. check_image.sh then
# fails the build on any instruction newer than the 386 or an image larger in memory than the
# conventional-memory budget (OMBREL_DOS_MEMORY_BUDGET), and prints the image's size beside
# the budget. The stub refuses to start with less than HEAP_MIN_KB of free memory beyond the
# image.
#
# As for the driver images, custom commands run the compiler so that nothing of the hosted
# build's flags (sanitizers, debug information) reaches the program. The target <name>_exe
# builds the file; its path is in the target property EXE_FILE.

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/FreestandingObjects.cmake)
find_program(OMBREL_LD NAMES ld REQUIRED)
find_program(OMBREL_OBJCOPY NAMES objcopy REQUIRED)
find_program(OMBREL_OBJDUMP NAMES objdump REQUIRED)
find_program(OMBREL_NM NAMES nm REQUIRED)
# What DOS, its buffers and a few drivers leave of the 640 KB: 600 KB.
set(OMBREL_DOS_MEMORY_BUDGET 614400 CACHE STRING
    "Bytes of conventional memory a DOS program may take in memory")

# Kept in the cache, so that any folder of the project can declare a program.
set(OMBREL_DOS_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "platform/dos")
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(OMBREL_DOS_ROOT ${root} CACHE INTERNAL "the source folder")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m32 -print-libgcc-file-name
                OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
set(OMBREL_DOS_LIBGCC ${libgcc} CACHE INTERNAL "the 32-bit libgcc")

# 32-bit code for a 386: integer registers only, no tables or checks that need a hosted
# run time, library loops left as loops (the library's own routines are such loops). The
# assembler rejects any instruction newer than the 386 in what is compiled here. The code is
# optimised for size, since every byte of it is a byte of conventional memory the install
# plan and the copy buffer do not have; a program's SPEED_SOURCES, its loops over the data,
# are optimised for speed.
set(flags
    -m32 -march=i386 -mtune=i386 -mgeneral-regs-only -mpreferred-stack-boundary=2 -Wa,-march=i386
    -std=c++20 -fno-exceptions -fno-rtti -fno-pie -fno-pic -fno-stack-protector
    -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-common
    -fno-tree-loop-distribute-patterns -ffunction-sections -fdata-sections -Os
    -DOMBREL_DOS=1 -Wall -Wextra -Wshadow -Wconversion)
if(OMBREL_WERROR)
    list(APPEND flags -Werror)
endif()
set(OMBREL_DOS_FLAGS ${flags} CACHE INTERNAL "the DOS programs' compiler flags")

# The stub and the run time every program has.
set(OMBREL_DOS_RUNTIME
    ${OMBREL_DOS_DIR}/stub.S ${OMBREL_DOS_DIR}/start.cpp ${OMBREL_DOS_DIR}/runtime.cpp
    ${OMBREL_DOS_DIR}/libc.cpp ${OMBREL_DOS_DIR}/format.cpp CACHE INTERNAL "the run time")

function(ombrel_dos_program name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "HEAP_MIN_KB" "SOURCES;SPEED_SOURCES;INCLUDES")
    if(NOT arg_HEAP_MIN_KB)
        set(arg_HEAP_MIN_KB 16)
    endif()
    set(objdir ${CMAKE_CURRENT_BINARY_DIR}/${name}.objs)
    set(flags ${OMBREL_DOS_FLAGS})
    foreach(dir IN LISTS arg_INCLUDES ITEMS ${OMBREL_DOS_ROOT})
        list(APPEND flags -I${dir})
    endforeach()

    ombrel_freestanding_objects(objects ${objdir} ${OMBREL_DOS_ROOT} "${name}.exe"
                                FLAGS ${flags} SOURCES ${OMBREL_DOS_RUNTIME} ${arg_SOURCES}
                                FAST_SOURCES ${arg_SPEED_SOURCES} FAST_FLAGS -O2)

    math(EXPR heap_paragraphs "${arg_HEAP_MIN_KB} * 64")
    set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
    set(exe ${CMAKE_CURRENT_BINARY_DIR}/${name}.exe)
    add_custom_command(
        OUTPUT ${exe}
        # The header and the load module both start at address 0.
        COMMAND ${OMBREL_LD} -m elf_i386 -nostdlib -static -T ${OMBREL_DOS_DIR}/image.ld
                --no-check-sections --orphan-handling=error --gc-sections
                --no-warn-rwx-segments
                --defsym=heap_min_paragraphs=${heap_paragraphs}
                -Map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map -o ${elf} ${objects}
                ${OMBREL_DOS_LIBGCC}
        COMMAND ${OMBREL_OBJCOPY} -O binary ${elf} ${exe}
        COMMAND sh ${OMBREL_DOS_DIR}/check_image.sh ${elf} ${exe} ${OMBREL_OBJDUMP} ${OMBREL_NM}
                ${OMBREL_DOS_MEMORY_BUDGET}
        DEPENDS ${objects} ${OMBREL_DOS_DIR}/image.ld ${OMBREL_DOS_DIR}/check_image.sh
        COMMENT "Linking ${name}.exe"
        VERBATIM)
    add_custom_target(${name}_exe ALL DEPENDS ${exe})
    set_target_properties(${name}_exe PROPERTIES EXE_FILE ${exe})
endfunction()
