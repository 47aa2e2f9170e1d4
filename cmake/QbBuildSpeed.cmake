# Build time. Nearly every file of ours includes JUCE's module headers, and parsing them is most
# of a compile (about 15 s of a 24 s test file on a loaded machine). So:
#
# - the library, the test programs and the benchmarks each compile those headers once into a
#   precompiled header that all their sources use (the library's JUCE module sources excepted:
#   they are JUCE's own translation units);
# - the test programs' own code compiles at -O1: what they test is the library, compiled as the
#   plug-in ships (-O3); their own code only drives it and compares.
#
# ccache serves precompiled-header builds only with its pch_defines and time_macros sloppiness
# (scripts/test.sh sets it). -DQB_PRECOMPILED_HEADERS=OFF turns the headers off, e.g. to check
# that every file includes what it uses.
option(QB_PRECOMPILED_HEADERS "Precompile JUCE's module headers for our sources" ON)
option(QB_UNITY_TESTS "Compile each test program as one translation unit" ON)

set(QB_PCH_JUCE_HEADERS
    <juce_audio_processors/juce_audio_processors.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_dsp/juce_dsp.h>)

# Test code's optimisation level, last on its command line (JUCE's recommended flags add -O3).
add_library(qb_test_code_flags INTERFACE)
if(NOT QB_SANITIZE_ADDRESS AND NOT QB_SANITIZE_THREAD)
    target_compile_options(qb_test_code_flags INTERFACE $<$<CONFIG:Release>:-O1>)
endif()

# qb_precompile_library(<target>): the library's precompiled header; JUCE's module sources
# (listed as generator expressions by juce_add_plugin, or lying in JUCE's module folder) compile
# without it. Call it after every folder has added its files.
function(qb_precompile_library target)
    if(NOT QB_PRECOMPILED_HEADERS)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${QB_PCH_JUCE_HEADERS})
    get_target_property(sources ${target} SOURCES)
    set(juce_sources)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" NORMALIZE)
        cmake_path(IS_PREFIX QB_JUCE_MODULES_DIR "${source}" NORMALIZE in_juce)
        if(in_juce)
            list(APPEND juce_sources "${source}")
        endif()
    endforeach()
    file(GLOB juce_module_sources "${QB_JUCE_MODULES_DIR}/*/*.cpp")
    set_source_files_properties(${juce_sources} ${juce_module_sources} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# qb_precompile_program(<target> <kind> <headers...>): <target> uses the precompiled header of
# the programs of its kind (tests, benchmarks), which the first program of that kind makes with
# JUCE's headers and <headers...>. A program owns it, not a support library: a library compiles
# with -fPIC, a program with -fPIE, and GCC refuses a header precompiled with the other.
function(qb_precompile_program target kind)
    if(NOT QB_PRECOMPILED_HEADERS)
        return()
    endif()
    get_property(owner GLOBAL PROPERTY QB_PCH_OWNER_${kind})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        target_precompile_headers(${target} PRIVATE ${QB_PCH_JUCE_HEADERS} ${ARGN})
        set_property(GLOBAL PROPERTY QB_PCH_OWNER_${kind} ${target})
    endif()
endfunction()

# qb_unity_program(<target>): compiles a test program's sources as one translation unit, so the
# templates they share (GoogleTest's, JUCE's) are instantiated and optimised once. Its files
# then share one anonymous namespace: two files defining the same name there fail to compile
# ("redefinition of …"); give one of them its own name.
function(qb_unity_program target)
    if(QB_UNITY_TESTS)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
        # GCC takes an included .cpp for a header and warns that its tests derive from fixtures
        # in an anonymous namespace; in one translation unit that is harmless.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
endfunction()
