# The one way a patch of ours is applied to a copy of JUCE's files at configure time
# (cmake/QbJuceModulePatches.cmake, cmake/QbJuceLv2Client.cmake, cmake/QbJuceVst3Client.cmake).
#
# A patch applies exactly or not at all: every hunk where its line numbers say, with all of its
# context. `patch` left to itself applies a hunk some lines away from where it was made (an
# offset) or with context lines that no longer match (fuzz), and exits 0; a JUCE whose code has
# moved would then build with a fix put in a place nobody checked. So fuzz is off, and a hunk
# applied at an offset fails the step as a refused hunk does.

include_guard(GLOBAL)

find_program(QB_PATCH_PROGRAM patch)
if(NOT QB_PATCH_PROGRAM)
    message(FATAL_ERROR "JUCE's files are patched at configure time, which needs the 'patch' "
        "program (Debian package 'patch'; scripts/setup.sh installs it).")
endif()

# qb_try_juce_patch(<patch> {FILE <file> | DIRECTORY <dir> STRIP <n>} RESULT_VARIABLE <var>
#                   OUTPUT_VARIABLE <var>): applies <patch> to <file> (whatever file names it
# holds), or to the files below <dir> that it names (without their first <n> path parts). The
# result is 0 when every hunk applied exactly; otherwise not 0, and what patch said, with why, is
# in the output. A failed patch may have changed some of the files.
function(qb_try_juce_patch patch)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILE;DIRECTORY;STRIP;RESULT_VARIABLE;OUTPUT_VARIABLE" "")
    if(arg_FILE)
        set(where "${arg_FILE}")
    else()
        set(where -p${arg_STRIP} --directory "${arg_DIRECTORY}")
    endif()
    # In the C locale: the output is read below.
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C LANGUAGE=C
                "${QB_PATCH_PROGRAM}" --batch --forward --fuzz=0 --reject-file=- --no-backup-if-mismatch
                ${where} --input "${patch}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(result EQUAL 0 AND output MATCHES "\\(offset -?[0-9]+ lines?\\)|with fuzz")
        set(result 1)
        string(APPEND output "A hunk applied away from the lines it was made for: the file has moved.\n")
    endif()
    set(${arg_RESULT_VARIABLE} "${result}" PARENT_SCOPE)
    set(${arg_OUTPUT_VARIABLE} "${output}" PARENT_SCOPE)
endfunction()

# qb_apply_juce_patch(<patch> {FILE <file> | DIRECTORY <dir> STRIP <n>} ONTO <what> CHECK <text>):
# qb_try_juce_patch, and configure stops when it fails, saying that <patch> no longer applies to
# <what> (the JUCE files it was made for) and to check <text> in that JUCE before the patch is
# dropped or made anew.
function(qb_apply_juce_patch patch)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILE;DIRECTORY;STRIP;ONTO;CHECK" "")
    qb_try_juce_patch("${patch}" FILE "${arg_FILE}" DIRECTORY "${arg_DIRECTORY}" STRIP "${arg_STRIP}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${patch} no longer applies exactly to ${arg_ONTO} (is JUCE newer than "
            "7.0.5?). Check ${arg_CHECK}; drop the patch if so, else make it anew. patch said:\n"
            "${output}")
    endif()
endfunction()
