# Files that a JUCE module's entry (juce_<module>.cpp) includes rather than compiles on their own,
# built from copies of Debian's files with our fixes:
# - juce_gui_basics: its Linux windowing (native/juce_linux_Windowing.cpp and
#   native/x11/juce_linux_XWindowSystem.cpp, cmake/juce/linux-windowing-embedded-pointer.patch)
#   and its combo box (widgets/juce_ComboBox.cpp, cmake/juce/combobox-own-list.patch): with
#   several plug-in windows embedded in their hosts' windows in one process, a pointer event (a
#   wheel turn, a hover) that arrived in one window acted on another; a window whose ancestors
#   alone moved (a window manager's frame, a host's window) kept its old place on the screen; and
#   a combo box whose list answered closed every other menu of the process, other instances' too;
#   and events that a request's round trip took into Xlib's queue waited for the next traffic
#   from the server (cmake/juce/x11-events-taken-by-round-trips.patch);
# - juce_audio_processors: its value tree state (utilities/juce_AudioProcessorValueTreeState.cpp,
#   cmake/juce/value-tree-state-host-thread.patch): one built on a host's thread started a timer
#   whose callback ran on the message thread into the state being built or destroyed.
# - juce_events: its message manager (messages/juce_MessageManager.cpp,
#   cmake/juce/message-thread-id-atomic.patch): the message thread's id, which an LV2 UI's idle
#   call writes, was read without a lock from any thread as a plain variable (a data race); and
#   its Linux message queue (native/juce_linux_Messaging.cpp,
#   cmake/juce/message-queue-bounded-delivery.patch): one call of its read callback delivered
#   messages until none was left, which never comes where messages post more of themselves.
# The patches say why, at their tops.
#
# At configure time Debian's files are copied into the build tree (their CRLF line ends made LF)
# and patched there, and a copy of the module's entry is written beside them that includes the
# patched files and every other file of the module from Debian's folder, by full path; that copy
# compiles in place of Debian's, for every target that links the module. The copies are rewritten
# only when they change, so a new configure does not rebuild the module. When a new JUCE no longer
# takes a patch, configure stops here: check whether that JUCE has the fixes, then drop the patch
# or make it anew.

include(cmake/QbJucePatch.cmake)

# qb_patch_juce_module(<module> FILES <files...> PATCHES <patches...>): <files> as the module's
# entry includes them (and as the patches name them, below <module>/).
function(qb_patch_juce_module module)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FILES;PATCHES")
    set(module_dir "${QB_JUCE_MODULES_DIR}/${module}")
    set(entry "${module_dir}/${module}.cpp")
    set(copy_dir "${PROJECT_BINARY_DIR}/${module}")
    set(entry_copy "${copy_dir}/${module}.cpp")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${entry}" ${arg_PATCHES})

    set(patching_dir "${copy_dir}/patching")
    file(REMOVE_RECURSE "${patching_dir}")
    foreach(file IN LISTS arg_FILES)
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
            "${module_dir}/${file}")
        file(READ "${module_dir}/${file}" file_text)
        string(REPLACE "\r\n" "\n" file_text "${file_text}")
        file(WRITE "${patching_dir}/${file}" "${file_text}")
    endforeach()
    foreach(patch IN LISTS arg_PATCHES)
        qb_apply_juce_patch("${patch}" DIRECTORY "${patching_dir}" STRIP 2 ONTO "the files of ${module_dir}"
            CHECK "whether that JUCE has the fixes the patch lists at its top")
    endforeach()
    # Flat in the copy's folder, named as Debian's.
    set(patched_copies)
    foreach(file IN LISTS arg_FILES)
        cmake_path(GET file FILENAME name)
        file(COPY_FILE "${patching_dir}/${file}" "${copy_dir}/${name}" ONLY_IF_DIFFERENT)
        list(APPEND patched_copies "${copy_dir}/${name}")
    endforeach()

    # The module's entry: each quoted include names Debian's file by its full path, but the
    # patched ones.
    file(READ "${entry}" entry_text)
    string(REPLACE "\r\n" "\n" entry_text "${entry_text}")
    foreach(file patched_copy IN ZIP_LISTS arg_FILES patched_copies)
        set(include "#include \"${file}\"")
        string(FIND "${entry_text}" "${include}" include_at)
        if(include_at EQUAL -1)
            message(FATAL_ERROR "${entry} no longer includes ${file}; "
                "cmake/QbJuceModulePatches.cmake must learn where that file is compiled now.")
        endif()
        string(REPLACE "${include}" "#include \"${patched_copy}\"" entry_text "${entry_text}")
    endforeach()
    # Every relative include gets Debian's folder in front; the full path above begins with a slash.
    string(REGEX REPLACE "#include \"([^/\"][^\"]*)\"" "#include \"${module_dir}/\\1\""
        entry_text "${entry_text}")
    file(WRITE "${patching_dir}/${module}.cpp"
        "// Written by cmake/QbJuceModulePatches.cmake from ${entry}; do not edit.\n${entry_text}")
    file(COPY_FILE "${patching_dir}/${module}.cpp" "${entry_copy}" ONLY_IF_DIFFERENT)

    # JUCE's module target lists the module's entry files; Debian's entry gives way to the copy.
    get_target_property(sources ${module} INTERFACE_SOURCES)
    if(NOT entry IN_LIST sources)
        message(FATAL_ERROR "JUCE's ${module} target no longer lists ${entry}; "
            "cmake/QbJuceModulePatches.cmake must learn where the module is compiled now.")
    endif()
    list(REMOVE_ITEM sources "${entry}")
    list(APPEND sources "${entry_copy}")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "${sources}")
    # A JUCE module source: the library's precompiled header is not for it
    # (cmake/QbBuildSpeed.cmake).
    set_source_files_properties("${entry_copy}" DIRECTORY "${PROJECT_SOURCE_DIR}"
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

qb_patch_juce_module(juce_gui_basics
    FILES native/juce_linux_Windowing.cpp native/x11/juce_linux_XWindowSystem.cpp
          widgets/juce_ComboBox.cpp
    PATCHES "${PROJECT_SOURCE_DIR}/cmake/juce/linux-windowing-embedded-pointer.patch"
            "${PROJECT_SOURCE_DIR}/cmake/juce/x11-events-taken-by-round-trips.patch"
            "${PROJECT_SOURCE_DIR}/cmake/juce/combobox-own-list.patch")
qb_patch_juce_module(juce_events
    FILES messages/juce_MessageManager.cpp native/juce_linux_Messaging.cpp
    PATCHES "${PROJECT_SOURCE_DIR}/cmake/juce/message-thread-id-atomic.patch"
            "${PROJECT_SOURCE_DIR}/cmake/juce/message-queue-bounded-delivery.patch")
qb_patch_juce_module(juce_audio_processors
    FILES utilities/juce_AudioProcessorValueTreeState.cpp
    PATCHES "${PROJECT_SOURCE_DIR}/cmake/juce/value-tree-state-host-thread.patch")
