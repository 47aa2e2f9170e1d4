# Links a program (test, benchmark, tool) against the project library with the same
# JUCE configuration the library was compiled with.
function(qb_use_library target)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:qb_rozu,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:qb_rozu,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE qb_rozu)
endfunction()

# qb_add_test(<name> <sources...>): one GoogleTest program, its cases registered with CTest.
function(qb_add_test name)
    add_executable(${name} ${ARGN})
    qb_use_library(${name})
    target_link_libraries(${name} PRIVATE qb_test_support GTest::gtest GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QB_TEST_PROGRAM=${name}")
endfunction()

# qb_add_bench(<name> <sources...>): one Google Benchmark program (run by hand, never by CTest).
function(qb_add_bench name)
    add_executable(${name} ${ARGN})
    qb_use_library(${name})
    target_link_libraries(${name} PRIVATE qb_bench_support benchmark::benchmark)
endfunction()
