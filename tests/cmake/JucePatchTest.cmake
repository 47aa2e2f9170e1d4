# cmake -DQB_SOURCE_DIR=<checkout> -DQB_WORK_DIR=<scratch folder> -P JucePatchTest.cmake
#
# The configure step's patching of JUCE (cmake/QbJucePatch.cmake) takes a patch only where it
# applies exactly: a file whose code moved (lines added above, a context line changed), a file
# the patch was already applied to and a file without the patched lines all stop it, as a JUCE
# that moved must stop configure with a message saying what to check.
cmake_minimum_required(VERSION 3.22)
include("${QB_SOURCE_DIR}/cmake/QbJucePatch.cmake")

set(failures 0)
macro(fail text)
    message(SEND_ERROR "${text}")
    math(EXPR failures "${failures} + 1")
endmacro()

file(REMOVE_RECURSE "${QB_WORK_DIR}")
file(MAKE_DIRECTORY "${QB_WORK_DIR}")

# A file of 30 numbered lines, and the patch that changes line 15.
set(original "")
foreach(i RANGE 1 30)
    string(APPEND original "line ${i}\n")
endforeach()
string(REPLACE "line 15\n" "line 15 fixed\n" fixed "${original}")
file(WRITE "${QB_WORK_DIR}/a/source.cpp" "${original}")
file(WRITE "${QB_WORK_DIR}/b/source.cpp" "${fixed}")
execute_process(COMMAND diff -u a/source.cpp b/source.cpp WORKING_DIRECTORY "${QB_WORK_DIR}"
    OUTPUT_FILE "${QB_WORK_DIR}/fix.patch")
file(READ "${QB_WORK_DIR}/fix.patch" patch_text)
if(NOT patch_text MATCHES "\\+line 15 fixed")
    message(FATAL_ERROR "diff wrote no patch:\n${patch_text}")
endif()

# <name> <text of the file before> <applies>
string(PREPEND shifted "line 0a\nline 0b\nline 0c\n" "${original}")
string(REPLACE "line 13\n" "line 13 changed\n" fuzzed "${original}")
string(REPLACE "line 15\n" "line 15 changed\n" gone "${original}")
set(cases
    exact "${original}" TRUE
    shifted_by_three_lines "${shifted}" FALSE
    context_line_changed "${fuzzed}" FALSE
    already_patched "${fixed}" FALSE
    patched_line_changed "${gone}" FALSE)
list(LENGTH cases length)
math(EXPR last "${length} - 1")
foreach(at RANGE 0 ${last} 3)
    math(EXPR text_at "${at} + 1")
    math(EXPR applies_at "${at} + 2")
    list(GET cases ${at} name)
    list(GET cases ${text_at} text)
    list(GET cases ${applies_at} applies)
    foreach(form FILE DIRECTORY)
        set(dir "${QB_WORK_DIR}/${name}_${form}")
        file(WRITE "${dir}/juce/source.cpp" "${text}")
        if(form STREQUAL "FILE")
            qb_try_juce_patch("${QB_WORK_DIR}/fix.patch" FILE "${dir}/juce/source.cpp"
                RESULT_VARIABLE result OUTPUT_VARIABLE output)
        else()
            qb_try_juce_patch("${QB_WORK_DIR}/fix.patch" DIRECTORY "${dir}/juce" STRIP 1
                RESULT_VARIABLE result OUTPUT_VARIABLE output)
        endif()
        file(READ "${dir}/juce/source.cpp" after)
        if(applies AND (NOT result EQUAL 0 OR NOT after STREQUAL fixed))
            fail("${name} (${form}): the patch did not apply exactly (${result}):\n${output}")
        elseif(NOT applies AND result EQUAL 0)
            fail("${name} (${form}): the patch was taken (${result}):\n${output}")
        endif()
    endforeach()
endforeach()

# Configure stops, naming the patch, the files and what to check.
file(WRITE "${QB_WORK_DIR}/stop/source.cpp" "${shifted}")
file(WRITE "${QB_WORK_DIR}/stop.cmake"
    "include(\"${QB_SOURCE_DIR}/cmake/QbJucePatch.cmake\")\n"
    "qb_apply_juce_patch(\"${QB_WORK_DIR}/fix.patch\" FILE \"${QB_WORK_DIR}/stop/source.cpp\" "
    "ONTO \"JUCE's source\" CHECK \"whether line 15 is fixed\")\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -P "${QB_WORK_DIR}/stop.cmake"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \n]+" " " output_flat "${output}")
if(result EQUAL 0 OR NOT output_flat MATCHES "fix.patch no longer applies exactly to JUCE's source"
   OR NOT output_flat MATCHES "Check whether line 15 is fixed; drop the patch if so")
    fail("a shifted file did not stop configure as it should (${result}):\n${output}")
endif()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} case(s) failed")
endif()
message(STATUS "every case held")
