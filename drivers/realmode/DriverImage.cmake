# ombrel_driver_image(<name> SOURCES <files...> [DEFINES <defs...>] [INCLUDES <dirs...>]
#                     [NO_STACK_CHECK])
#
# Builds the real-mode display driver image <name>.drv: every source (C++ or gas .S) compiled
# with `g++ -m16` for a 386, the entry stub linked first at image offset 0 by image.ld, the flat
# binary wrapped in its 512-byte header by mkmz, which also fails the build (printing the sizes)
# when the code or the data outgrows its 64 KB segment. stack_check, run before the link, fails
# it (printing the figure) when the deepest call chain from the dispatcher does not fit the
# image's stack; an image whose dispatcher is not compiled C++ (the test stand-in) says
# NO_STACK_CHECK.
#
# The compiler is run by custom commands rather than by CMake targets so that nothing of the
# hosted build's flags (sanitizers, debug information, host-only options) reaches the image.
# The target <name>_image builds the file; its path is in the target property IMAGE_FILE.

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/FreestandingObjects.cmake)
find_program(OMBREL_LD NAMES ld REQUIRED)
find_program(OMBREL_OBJCOPY NAMES objcopy REQUIRED)
find_program(OMBREL_READELF NAMES readelf REQUIRED)

set(OMBREL_REALMODE_DIR ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(OMBREL_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)

# The private stack image.ld gives the driver, and what is pushed on it outside any compiled
# frame: the entry stub's 12 bytes (FS, GS and the two double-word arguments) and, at most, the
# 40 bytes the Adapter Interface call thunk saves (adapter_realmode.h: PUSHAD and four segment
# registers) before it moves to the caller's stack.
file(READ ${OMBREL_REALMODE_DIR}/image.ld OMBREL_IMAGE_SCRIPT)
string(REGEX MATCH "\nDRIVER_STACK_BYTES = ([0-9]+)" OMBREL_DRIVER_STACK_LINE "${OMBREL_IMAGE_SCRIPT}")
set(OMBREL_DRIVER_STACK_BYTES ${CMAKE_MATCH_1})
set(OMBREL_DRIVER_STACK_PUSHED 52)
set(OMBREL_DRIVER_STACK_LIMIT "" CACHE STRING
    "Stack bytes the driver images' stack check allows (empty: the image's own stack)")

# Code generation: 16-bit real mode for a 386 (32-bit registers behind operand-size prefixes),
# freestanding, no tables the image could not hold, integer registers only.
set(OMBREL_REALMODE_FLAGS
    -m16 -march=i386 -mgeneral-regs-only -mpreferred-stack-boundary=2
    -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-pie -fno-pic -fno-stack-protector
    -fno-jump-tables -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-common
    -ffunction-sections -fdata-sections -nostdlib -Os
    -fcallgraph-info=su # each object's call graph and frame sizes, for stack_check
    -Wall -Wextra -Wshadow -Wconversion)
if(OMBREL_WERROR)
    list(APPEND OMBREL_REALMODE_FLAGS -Werror)
endif()

function(ombrel_driver_image name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_STACK_CHECK" "" "SOURCES;DEFINES;INCLUDES")
    set(objdir ${CMAKE_CURRENT_BINARY_DIR}/${name}.objs)
    set(flags ${OMBREL_REALMODE_FLAGS} -DOMBREL_DRIVER_REALMODE=1)
    foreach(def IN LISTS arg_DEFINES)
        list(APPEND flags -D${def})
    endforeach()
    foreach(dir IN LISTS arg_INCLUDES ITEMS ${OMBREL_ROOT})
        list(APPEND flags -I${dir})
    endforeach()

    # The entry stub comes first so that it lands at image offset 0.
    ombrel_freestanding_objects(objects ${objdir} ${OMBREL_ROOT} "the ${name} image"
                                FLAGS ${flags}
                                SOURCES ${OMBREL_REALMODE_DIR}/entry.S
                                        ${OMBREL_REALMODE_DIR}/runtime.cpp ${arg_SOURCES})

    set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
    set(flat ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
    set(image ${CMAKE_CURRENT_BINARY_DIR}/${name}.drv)

    # The compiler writes each C++ object's call graph beside it (x.o, x.ci).
    set(stack_check)
    if(NOT arg_NO_STACK_CHECK)
        set(callgraphs)
        foreach(object IN LISTS objects)
            if(NOT object MATCHES "_S\\.o$")
                string(REGEX REPLACE "\\.o$" ".ci" callgraph ${object})
                list(APPEND callgraphs ${callgraph})
            endif()
        endforeach()
        set(stack_limit "${OMBREL_DRIVER_STACK_LIMIT}")
        if(stack_limit STREQUAL "")
            set(stack_limit ${OMBREL_DRIVER_STACK_BYTES})
        endif()
        set(relocations ${CMAKE_CURRENT_BINARY_DIR}/${name}.relocations)
        set(stack_check
            COMMAND sh -c "\"$0\" -rW \"$@\" >${relocations}" ${OMBREL_READELF} ${objects}
            COMMAND $<TARGET_FILE:stack_check> ${name} ${stack_limit} ${OMBREL_DRIVER_STACK_PUSHED}
                    realmode_dispatch ${relocations} ${callgraphs})
    endif()
    add_custom_command(
        OUTPUT ${image}
        # The stack check runs first, so that an image it fails is never written.
        ${stack_check}
        # Code and data both have origin 0, so their address ranges overlap by design.
        COMMAND ${OMBREL_LD} -m elf_i386 -nostdlib -static -T ${OMBREL_REALMODE_DIR}/image.ld
                --no-check-sections --orphan-handling=error --gc-sections
                -Map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map -o ${elf} ${objects}
        COMMAND ${OMBREL_OBJCOPY} -O binary ${elf} ${flat}
        COMMAND $<TARGET_FILE:mkmz> ${flat} ${image} ${name}
        DEPENDS ${objects} ${OMBREL_REALMODE_DIR}/image.ld mkmz stack_check
        COMMENT "Linking the ${name} driver image"
        VERBATIM)
    add_custom_target(${name}_image ALL DEPENDS ${image})
    set_target_properties(${name}_image PROPERTIES IMAGE_FILE ${image})
endfunction()
