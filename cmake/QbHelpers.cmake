# Links a program (test, benchmark, tool) against the project library with the same
# JUCE configuration the library was compiled with. All its sources are ours: the warning gate
# applies to the whole program (cmake/QbWarnings.cmake).
function(qb_use_library target)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:qb_rozu,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:qb_rozu,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE qb_rozu)
    qb_warn_target(${target})
endfunction()

# Every test carries one label, so that a run can pick its part of the suite:
#   dsp     signal processing of foundation/ and modules/ (no window, no threads racing)
#   engine  rack/engine/ and rack/presets/: sessions, parameters, presets, files
#   gui     views, editors, painting: the only ones run under a virtual display
#   host    the built plug-in loaded by a host (opens editors too, so also under the display)
#   stress  long multi-threaded runs (the ThreadSanitizer target)
set(QB_TEST_LABELS dsp engine gui host stress)
# One build target per label (qb_tests_dsp, …) builds just the programs of that label.
foreach(label IN LISTS QB_TEST_LABELS)
    add_custom_target(qb_tests_${label})
endforeach()

# The test properties of a test labelled gui or host: one display of the run's pool
# (scripts/virtual-display.sh), which CTest gives it alone for as long as it runs, so no other
# test's window takes its keyboard focus or its clicks, covers its windows or changes what its
# screen shows. The program points DISPLAY at it (tests/support/DisplayConnection.h). A plain
# `ctest`, not given the pool's resource file, ignores this: its tests share whatever display
# DISPLAY names.
set(QB_DISPLAY_TEST_PROPERTIES RESOURCE_GROUPS displays:1)

# qb_add_test(<name> [LABEL <label>] [ALONE] <sources...>): one GoogleTest program, its cases
# registered with CTest under one label. Without LABEL the folder decides: a ui/ or editor/ folder
# (of the test program or of any of its sources) gives gui, tests/rack/ gives engine, the rest dsp.
# ALONE: no other test runs beside its cases, for cases that need the whole machine. A test that
# needs a display to itself does not need it: every gui test has one.
function(qb_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "ALONE" "LABEL" "")
    set(sources ${arg_UNPARSED_ARGUMENTS})
    set(label "${arg_LABEL}")
    if(label STREQUAL "")
        file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
        set(label dsp)
        if(folder MATCHES "^rack/")
            set(label engine)
        endif()
        foreach(source IN LISTS sources)
            if("/${folder}/${source}" MATCHES "/(ui|editor)/")
                set(label gui)
            endif()
        endforeach()
    endif()
    if(NOT label IN_LIST QB_TEST_LABELS)
        message(FATAL_ERROR "qb_add_test(${name}): LABEL must be one of ${QB_TEST_LABELS}")
    endif()

    add_executable(${name} ${sources})
    qb_use_library(${name})
    target_link_libraries(${name} PRIVATE qb_test_support GTest::gtest GTest::gmock qb_test_code_flags)
    qb_precompile_program(${name} tests <gtest/gtest.h> <gmock/gmock.h>)
    qb_unity_program(${name})
    set(alone FALSE)
    if(arg_ALONE)
        set(alone TRUE)
    endif()
    set(display)
    if(label STREQUAL "gui" OR label STREQUAL "host")
        set(display ${QB_DISPLAY_TEST_PROPERTIES})
    endif()
    # The program's name leads each test's name: fixtures of one name live in several programs,
    # and CTest sets a property on every test of a name, so a display asked for under a shared
    # name was asked for once per program (three displays at once for one test).
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}."
        PROPERTIES ENVIRONMENT "QB_TEST_PROGRAM=${name}" LABELS ${label} RUN_SERIAL ${alone} ${display})
    add_dependencies(qb_tests_${label} ${name})
endfunction()

# qb_add_bench(<name> <sources...>): one Google Benchmark program (run by hand, never by CTest).
function(qb_add_bench name)
    add_executable(${name} ${ARGN})
    qb_use_library(${name})
    target_link_libraries(${name} PRIVATE qb_bench_support benchmark::benchmark)
    qb_precompile_program(${name} benchmarks <benchmark/benchmark.h>)
endfunction()
