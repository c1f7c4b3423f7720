# Compiles sources for an image that links against nothing (the driver images
# and the DOS programs): each source becomes one object under OBJDIR, built by
# the C++ compiler with FLAGS, named after its path below ROOT. Sources also
# named in FAST_SOURCES get FAST_FLAGS after FLAGS (an optimisation for speed
# where the rest is optimised for size).
#   ombrel_freestanding_objects(OUT_VAR OBJDIR ROOT LABEL FLAGS <flags...> SOURCES <files...>
#                               [FAST_SOURCES <files...> FAST_FLAGS <flags...>])
function(ombrel_freestanding_objects out_var objdir root label)
    cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "FLAGS;SOURCES;FAST_SOURCES;FAST_FLAGS")
    set(fast)
    foreach(src IN LISTS arg_FAST_SOURCES)
        get_filename_component(src ${src} ABSOLUTE)
        list(APPEND fast ${src})
    endforeach()
    set(objects)
    foreach(src IN LISTS arg_SOURCES)
        get_filename_component(src ${src} ABSOLUTE)
        set(flags ${arg_FLAGS})
        if(src IN_LIST fast)
            list(APPEND flags ${arg_FAST_FLAGS})
        endif()
        file(RELATIVE_PATH rel ${root} ${src})
        string(MAKE_C_IDENTIFIER ${rel} objname)
        set(obj ${objdir}/${objname}.o)
        add_custom_command(
            OUTPUT ${obj}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
            COMMAND ${CMAKE_CXX_COMPILER} ${flags} -MD -MF ${obj}.d -c ${src} -o ${obj}
            DEPENDS ${src}
            DEPFILE ${obj}.d
            COMMENT "Compiling ${rel} for ${label}"
            VERBATIM COMMAND_EXPAND_LISTS)
        list(APPEND objects ${obj})
    endforeach()
    set(${out_var} ${objects} PARENT_SCOPE)
endfunction()
