# JUCE's Linux windowing (juce_gui_basics/native/juce_linux_Windowing.cpp) is built from a copy
# of Debian's file with one fix, cmake/juce/linux-windowing-embedded-pointer.patch: with several
# plug-in windows embedded in their hosts' windows in one process, a pointer event (a wheel turn,
# a hover) that arrived in one window acted on another (the patch says why).
#
# That file is no translation unit of its own: the module's juce_gui_basics.cpp includes it. So
# at configure time Debian's file is copied into the build tree (its CRLF line ends made LF) and
# patched there, and a copy of juce_gui_basics.cpp is written beside it that includes the patched
# file and every other file of the module from Debian's folder, by full path; that copy compiles
# in place of Debian's, for every target that links the module. The copies are rewritten only
# when they change, so a new configure does not rebuild the module. When a new JUCE no longer
# takes the patch, configure stops here: check whether that JUCE has the fix, then drop the patch
# or make it anew.

find_program(QB_PATCH_PROGRAM patch)
if(NOT QB_PATCH_PROGRAM)
    message(FATAL_ERROR "JUCE's Linux windowing is patched at configure time and needs the 'patch' "
        "program (Debian package 'patch'; scripts/setup.sh installs it).")
endif()

set(QB_GUI_BASICS_DIR "${QB_JUCE_MODULES_DIR}/juce_gui_basics")
set(QB_GUI_BASICS_ENTRY "${QB_GUI_BASICS_DIR}/juce_gui_basics.cpp")
set(QB_LINUX_WINDOWING "${QB_GUI_BASICS_DIR}/native/juce_linux_Windowing.cpp")
set(QB_LINUX_WINDOWING_PATCH "${PROJECT_SOURCE_DIR}/cmake/juce/linux-windowing-embedded-pointer.patch")
set(QB_GUI_BASICS_COPY_DIR "${PROJECT_BINARY_DIR}/juce_gui_basics")
set(QB_LINUX_WINDOWING_COPY "${QB_GUI_BASICS_COPY_DIR}/juce_linux_Windowing.cpp")
set(QB_GUI_BASICS_ENTRY_COPY "${QB_GUI_BASICS_COPY_DIR}/juce_gui_basics.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${QB_GUI_BASICS_ENTRY}" "${QB_LINUX_WINDOWING}" "${QB_LINUX_WINDOWING_PATCH}")

set(qb_patching_dir "${QB_GUI_BASICS_COPY_DIR}/patching")
file(REMOVE_RECURSE "${qb_patching_dir}")
file(MAKE_DIRECTORY "${qb_patching_dir}")
file(READ "${QB_LINUX_WINDOWING}" qb_windowing_text)
string(REPLACE "\r\n" "\n" qb_windowing_text "${qb_windowing_text}")
file(WRITE "${qb_patching_dir}/juce_linux_Windowing.cpp" "${qb_windowing_text}")
unset(qb_windowing_text)
execute_process(
    COMMAND "${QB_PATCH_PROGRAM}" --batch --forward --reject-file=- --no-backup-if-mismatch
            "${qb_patching_dir}/juce_linux_Windowing.cpp" "${QB_LINUX_WINDOWING_PATCH}"
    RESULT_VARIABLE qb_patch_result
    OUTPUT_VARIABLE qb_patch_output
    ERROR_VARIABLE qb_patch_output)
if(NOT qb_patch_result EQUAL 0)
    message(FATAL_ERROR "${QB_LINUX_WINDOWING_PATCH} no longer applies to ${QB_LINUX_WINDOWING} "
        "(is JUCE newer than 7.0.5?). Check whether that JUCE keeps one parent position per "
        "embedded window and lets the display decide which embedded window is on top; drop the "
        "patch if so, else make it anew. patch said:\n${qb_patch_output}")
endif()
file(COPY_FILE "${qb_patching_dir}/juce_linux_Windowing.cpp" "${QB_LINUX_WINDOWING_COPY}" ONLY_IF_DIFFERENT)

# The module's entry: each quoted include names Debian's file by its full path, but the windowing.
file(READ "${QB_GUI_BASICS_ENTRY}" qb_entry_text)
string(REPLACE "\r\n" "\n" qb_entry_text "${qb_entry_text}")
set(qb_windowing_include "#include \"native/juce_linux_Windowing.cpp\"")
string(FIND "${qb_entry_text}" "${qb_windowing_include}" qb_windowing_at)
if(qb_windowing_at EQUAL -1)
    message(FATAL_ERROR "${QB_GUI_BASICS_ENTRY} no longer includes native/juce_linux_Windowing.cpp; "
        "cmake/QbJuceGuiBasics.cmake must learn where the Linux windowing is compiled now.")
endif()
string(REPLACE "${qb_windowing_include}" "#include \"${QB_LINUX_WINDOWING_COPY}\"" qb_entry_text "${qb_entry_text}")
# Every relative include gets Debian's folder in front; the full path above begins with a slash.
string(REGEX REPLACE "#include \"([^/\"][^\"]*)\"" "#include \"${QB_GUI_BASICS_DIR}/\\1\"" qb_entry_text "${qb_entry_text}")
file(WRITE "${qb_patching_dir}/juce_gui_basics.cpp"
    "// Written by cmake/QbJuceGuiBasics.cmake from ${QB_GUI_BASICS_ENTRY}; do not edit.\n${qb_entry_text}")
unset(qb_entry_text)
file(COPY_FILE "${qb_patching_dir}/juce_gui_basics.cpp" "${QB_GUI_BASICS_ENTRY_COPY}" ONLY_IF_DIFFERENT)

# JUCE's module target lists the module's entry files; Debian's entry gives way to the copy.
get_target_property(qb_gui_basics_sources juce_gui_basics INTERFACE_SOURCES)
if(NOT QB_GUI_BASICS_ENTRY IN_LIST qb_gui_basics_sources)
    message(FATAL_ERROR "JUCE's juce_gui_basics target no longer lists ${QB_GUI_BASICS_ENTRY}; "
        "cmake/QbJuceGuiBasics.cmake must learn where the module is compiled now.")
endif()
list(REMOVE_ITEM qb_gui_basics_sources "${QB_GUI_BASICS_ENTRY}")
list(APPEND qb_gui_basics_sources "${QB_GUI_BASICS_ENTRY_COPY}")
set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES "${qb_gui_basics_sources}")
# A JUCE module source: the library's precompiled header is not for it (cmake/QbBuildSpeed.cmake).
set_source_files_properties("${QB_GUI_BASICS_ENTRY_COPY}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
