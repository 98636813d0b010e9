# Tests: one GoogleTest executable per folder of tests, each case a ctest test.
# Labels: "unit" (fast, in-process) and "integration" (starts processes, servers, X).
include(GoogleTest)

# Sanitizer options every program of ours runs with (modules own their operator new, so a
# block may be freed by another operator than the run time's; system-library leak reports).
function(solvik_sanitizer_defaults target)
    if(SOLVIK_SANITIZE)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
    endif()
endfunction()

# solvik_add_gtest(name SOURCES ... [LIBS ...] [LABELS ...] [WORKING_DIRECTORY dir] [TIMEOUT s])
# Values a test needs at run time (paths of built files) go in as compile definitions.
function(solvik_add_gtest name)
    cmake_parse_arguments(T "" "WORKING_DIRECTORY;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/test_main.cpp)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake) # scratch_folder.h
    solvik_sanitizer_defaults(${name})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    if(NOT T_WORKING_DIRECTORY)
        set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120 # listing the tests of a big program can be slow on a busy machine
        WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
        PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()

# solvik_add_fuzzer(name SOURCES ... [LIBS ...] [CORPUS dir])
# With SOLVIK_FUZZ (clang) it is a libFuzzer binary; otherwise a plain program that replays
# the files it is given, and ctest replays the corpus through it as a regression test.
function(solvik_add_fuzzer name)
    cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    if(SOLVIK_FUZZ)
        add_executable(${name} ${F_SOURCES})
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    endif()
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake) # scratch_folder.h
    solvik_sanitizer_defaults(${name})
    # scripts/fuzz.sh reads the list of targets and their seed corpora from the build tree.
    set_property(GLOBAL APPEND PROPERTY SOLVIK_FUZZ_TARGETS "${name} ${F_CORPUS}")
    if(F_CORPUS AND NOT SOLVIK_FUZZ)
        add_test(NAME ${name}.corpus COMMAND ${name} ${F_CORPUS})
        set_tests_properties(${name}.corpus PROPERTIES LABELS unit TIMEOUT 300)
    endif()
endfunction()
