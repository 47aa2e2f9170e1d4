# The warning gate: our own code compiles with -Wall -Wextra as errors; JUCE's code never fails
# the build.
#
# - Our sources in qb_rozu (everything under the source tree that a folder's CMakeLists adds
#   with target_sources) get QB_WARNING_FLAGS per file, from qb_warn_own_sources at the end of the
#   top-level CMakeLists. JUCE's module sources compile in the same library without them.
# - Test programs, benchmarks and tools get them for the whole target through qb_use_library
#   (or qb_warn_target for a program that does not link qb_rozu).
# - JUCE's headers are system headers for every target here, so a warning inside JUCE is not
#   ours to fix; a warning in our code, or in a JUCE template our code instantiates wrongly, is.
# JUCE's recommended warning list (-Wshadow, -Wsign-conversion, -Wswitch-enum, …) stays on as
# warnings; the tree builds without any today, and scripts/check-clang-warnings.sh (run by
# scripts/test.sh) fails on any warning, of either list, that clang finds in our sources.
#
# A new file that warns fails the build with "error: … [-Werror=<name>]": fix the code (an unused
# parameter loses its name, a signed/unsigned comparison gets a cast or the right type). Turn the
# gate off locally with -DQB_WARNINGS_AS_ERRORS=OFF (the warnings stay visible); CI keeps it on.
option(QB_WARNINGS_AS_ERRORS "Fail the build on -Wall -Wextra warnings in our own sources" ON)

set(QB_WARNING_FLAGS -Wall -Wextra)
# GCC and clang note that a 256-bit vector passed to or returned by a function compiled without
# AVX has another ABI than with it. The AVX2 paths chosen at load time keep such vectors inside
# their own target("avx2") functions (foundation/dsp/LaneMath.h passes them through memory), so
# the note is noise here.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    list(APPEND QB_WARNING_FLAGS -Wno-psabi)
endif()
if(QB_WARNINGS_AS_ERRORS)
    list(APPEND QB_WARNING_FLAGS -Werror=all -Werror=extra)
    # GCC 12 reports two of them falsely inside library code inlined into ours: -Wdangling-pointer
    # on the iterator JUCE's ListenerList::call links into the list, -Wrestrict in std::string's
    # operator+ ("x" + std::string). They stay warnings; silence them at the call site
    # (rack/engine/runtime/HostParameter.cpp, tests/rack/engine/FrameCommitTest.cpp).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
        list(APPEND QB_WARNING_FLAGS -Wno-error=dangling-pointer -Wno-error=restrict)
    endif()
endif()

# Where JUCE's module folders live (Debian: /usr/share/juce/modules).
get_target_property(QB_JUCE_MODULES_DIR juce::juce_core INTERFACE_JUCE_MODULE_PATH)

# qb_warn_target(<target>): every source of <target> is ours; JUCE's headers are system headers.
function(qb_warn_target target)
    target_compile_options(${target} PRIVATE ${QB_WARNING_FLAGS})
    target_include_directories(${target} SYSTEM PRIVATE "${QB_JUCE_MODULES_DIR}")
endfunction()

# qb_warn_own_sources(<target>): the flags on those of <target>'s sources that lie in our source
# tree (not in the build tree, not JUCE's). Call it after every folder has added its files.
function(qb_warn_own_sources target)
    get_target_property(sources ${target} SOURCES)
    set(own)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<") # a generator expression: JUCE's
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" NORMALIZE)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source}" NORMALIZE in_build)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE in_tree)
        if(in_tree AND NOT in_build)
            list(APPEND own "${source}")
        endif()
    endforeach()
    set_property(SOURCE ${own} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${QB_WARNING_FLAGS})
endfunction()

# qb_quiet_juce_sources(): JUCE's own translation units (its modules' entry files, Debian's or
# our patched copies, cmake/QbJuceModulePatches.cmake) compile with JUCE's recommended warnings as
# our targets link them, but without -Wdangling-pointer under GCC 12 and later: GCC reports the
# iterator JUCE's ListenerList::call links into the list for the length of a call as a dangling
# pointer, dozens of times for each module, in code that is not ours. Our own sources keep the
# warning (as an error where HostParameter.cpp does not silence it). Call it after every JUCE
# patch step, from the top folder, where the library and the plug-in's targets compile them.
function(qb_quiet_juce_sources)
    if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12))
        return()
    endif()
    file(GLOB modules LIST_DIRECTORIES true RELATIVE "${QB_JUCE_MODULES_DIR}" "${QB_JUCE_MODULES_DIR}/juce_*")
    list(APPEND modules juce_audio_plugin_client_VST3 juce_audio_plugin_client_LV2
        juce_audio_plugin_client_Standalone juce_audio_plugin_client_utils)
    set(juce_sources)
    foreach(module IN LISTS modules)
        if(TARGET ${module})
            get_target_property(sources ${module} INTERFACE_SOURCES)
            foreach(source IN LISTS sources)
                if(source MATCHES "\\.(c|cpp|mm)$")
                    list(APPEND juce_sources "${source}")
                endif()
            endforeach()
        endif()
    endforeach()
    set_property(SOURCE ${juce_sources} APPEND PROPERTY COMPILE_OPTIONS -Wno-dangling-pointer)
endfunction()
