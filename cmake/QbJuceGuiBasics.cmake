# JUCE's Linux windowing (juce_gui_basics/native/juce_linux_Windowing.cpp and
# native/x11/juce_linux_XWindowSystem.cpp) and its combo box (widgets/juce_ComboBox.cpp) are built
# from copies of Debian's files with the fixes of cmake/juce/linux-windowing-embedded-pointer.patch
# and cmake/juce/combobox-own-list.patch: with several plug-in windows embedded in their hosts'
# windows in one process, a pointer event (a wheel turn, a hover) that arrived in one window acted
# on another; a window whose ancestors alone moved (a window manager's frame, a host's window)
# kept its old place on the screen; and a combo box whose list answered closed every other menu
# of the process, other instances' too (the patches say why).
#
# Those files are no translation units of their own: the module's juce_gui_basics.cpp includes
# them. So at configure time Debian's files are copied into the build tree (their CRLF line ends
# made LF) and patched there, and a copy of juce_gui_basics.cpp is written beside them that
# includes the patched files and every other file of the module from Debian's folder, by full
# path; that copy compiles in place of Debian's, for every target that links the module. The
# copies are rewritten only when they change, so a new configure does not rebuild the module.
# When a new JUCE no longer takes the patch, configure stops here: check whether that JUCE has the
# fixes, then drop the patch or make it anew.

find_program(QB_PATCH_PROGRAM patch)
if(NOT QB_PATCH_PROGRAM)
    message(FATAL_ERROR "JUCE's Linux windowing is patched at configure time and needs the 'patch' "
        "program (Debian package 'patch'; scripts/setup.sh installs it).")
endif()

set(QB_GUI_BASICS_DIR "${QB_JUCE_MODULES_DIR}/juce_gui_basics")
set(QB_GUI_BASICS_ENTRY "${QB_GUI_BASICS_DIR}/juce_gui_basics.cpp")
set(QB_GUI_BASICS_PATCHES
    "${PROJECT_SOURCE_DIR}/cmake/juce/linux-windowing-embedded-pointer.patch"
    "${PROJECT_SOURCE_DIR}/cmake/juce/combobox-own-list.patch")
set(QB_GUI_BASICS_COPY_DIR "${PROJECT_BINARY_DIR}/juce_gui_basics")
set(QB_GUI_BASICS_ENTRY_COPY "${QB_GUI_BASICS_COPY_DIR}/juce_gui_basics.cpp")
# The patched files, as the module's entry includes them (and as the patch names them, below
# juce_gui_basics/).
set(qb_patched_files native/juce_linux_Windowing.cpp native/x11/juce_linux_XWindowSystem.cpp
    widgets/juce_ComboBox.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QB_GUI_BASICS_ENTRY}" ${QB_GUI_BASICS_PATCHES})

set(qb_patching_dir "${QB_GUI_BASICS_COPY_DIR}/patching")
file(REMOVE_RECURSE "${qb_patching_dir}")
foreach(qb_file IN LISTS qb_patched_files)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QB_GUI_BASICS_DIR}/${qb_file}")
    file(READ "${QB_GUI_BASICS_DIR}/${qb_file}" qb_file_text)
    string(REPLACE "\r\n" "\n" qb_file_text "${qb_file_text}")
    file(WRITE "${qb_patching_dir}/${qb_file}" "${qb_file_text}")
endforeach()
unset(qb_file_text)
foreach(qb_patch IN LISTS QB_GUI_BASICS_PATCHES)
    execute_process(
        COMMAND "${QB_PATCH_PROGRAM}" --batch --forward --reject-file=- --no-backup-if-mismatch -p2
                --directory "${qb_patching_dir}" --input "${qb_patch}"
        RESULT_VARIABLE qb_patch_result
        OUTPUT_VARIABLE qb_patch_output
        ERROR_VARIABLE qb_patch_output)
    if(NOT qb_patch_result EQUAL 0)
        message(FATAL_ERROR "${qb_patch} no longer applies to the files of ${QB_GUI_BASICS_DIR} (is "
            "JUCE newer than 7.0.5?). Check whether that JUCE has the fixes the patch lists at its "
            "top; drop the patch if so, else make it anew. patch said:\n${qb_patch_output}")
    endif()
endforeach()
# Flat in the copy's folder, named as Debian's.
set(qb_patched_copies)
foreach(qb_file IN LISTS qb_patched_files)
    cmake_path(GET qb_file FILENAME qb_name)
    file(COPY_FILE "${qb_patching_dir}/${qb_file}" "${QB_GUI_BASICS_COPY_DIR}/${qb_name}" ONLY_IF_DIFFERENT)
    list(APPEND qb_patched_copies "${QB_GUI_BASICS_COPY_DIR}/${qb_name}")
endforeach()

# The module's entry: each quoted include names Debian's file by its full path, but the patched
# ones.
file(READ "${QB_GUI_BASICS_ENTRY}" qb_entry_text)
string(REPLACE "\r\n" "\n" qb_entry_text "${qb_entry_text}")
foreach(qb_file qb_copy IN ZIP_LISTS qb_patched_files qb_patched_copies)
    set(qb_include "#include \"${qb_file}\"")
    string(FIND "${qb_entry_text}" "${qb_include}" qb_include_at)
    if(qb_include_at EQUAL -1)
        message(FATAL_ERROR "${QB_GUI_BASICS_ENTRY} no longer includes ${qb_file}; "
            "cmake/QbJuceGuiBasics.cmake must learn where that file is compiled now.")
    endif()
    string(REPLACE "${qb_include}" "#include \"${qb_copy}\"" qb_entry_text "${qb_entry_text}")
endforeach()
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
