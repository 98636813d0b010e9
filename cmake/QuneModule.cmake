# Every kit module is built the same way: hidden visibility, a linker version script that
# exports only the module's C interface, and -Bsymbolic, so that the module's own operator
# new/delete and its internal copy of the shared kit code (qune_common) stay inside it.

set(QUNE_MODULE_NEW_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../kit/common/alloc/module_new.cpp)

# Flags shared by the module code and by the static kit code that is copied into each module.
function(qune_internal_flags target)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        POSITION_INDEPENDENT_CODE ON)
    # Sized delete would go to the C++ run time's operator delete and around the module's
    # allocator hooks; without it every delete reaches the module's own operator.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-sized-deallocation>)
endfunction()

# qune_add_module(name VERSION_SCRIPT file SOURCES ... [LIBS ...] [OUTPUT_DIRECTORY dir])
function(qune_add_module name)
    cmake_parse_arguments(M "" "VERSION_SCRIPT;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
    if(NOT M_VERSION_SCRIPT)
        message(FATAL_ERROR "qune_add_module(${name}): VERSION_SCRIPT is required")
    endif()
    add_library(${name} SHARED ${M_SOURCES} ${QUNE_MODULE_NEW_SOURCE})
    qune_internal_flags(${name})
    target_link_libraries(${name} PRIVATE qune_common ${M_LIBS})
    target_link_options(${name} PRIVATE
        -Wl,--version-script=${M_VERSION_SCRIPT}
        -Wl,-Bsymbolic
        -Wl,--exclude-libs,ALL)
    if(NOT SOLVIK_SANITIZE)
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${M_VERSION_SCRIPT})
    set_target_properties(${name} PROPERTIES QUNE_VERSION_SCRIPT ${M_VERSION_SCRIPT})
    if(M_OUTPUT_DIRECTORY)
        set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIRECTORY})
    else()
        # All modules side by side: a module loads another from its own folder.
        set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
    endif()
endfunction()
