# The VST3 wrapper (JUCE's juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp) is built from a
# copy of Debian's file with one fix, cmake/juce/vst3-wrapper-run-loop.patch: removing one VST3
# instance froze the editors of every other instance in hosts that give all plug-in windows one
# run loop (Ardour does; the patch says why). Later JUCE releases carry the same fix.
#
# At configure time Debian's file is copied into the build tree (its CRLF line ends made LF) and
# patched there; the copy then compiles in place of Debian's VST3 entry file, which only includes
# it. Every other file stays Debian's: the wrapper's relative includes ("../utility/…") find
# Debian's module through a quote-include path. The copy is rewritten only when it changes, so a
# new configure does not rebuild the wrapper. When a new JUCE no longer takes the patch, configure
# stops here: check whether that JUCE has the fix, then drop the patch or make it anew.

include(cmake/QbJucePatch.cmake)

set(QB_VST3_CLIENT_DIR "${QB_JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(QB_VST3_WRAPPER "${QB_VST3_CLIENT_DIR}/VST3/juce_VST3_Wrapper.cpp")
set(QB_VST3_WRAPPER_PATCH "${PROJECT_SOURCE_DIR}/cmake/juce/vst3-wrapper-run-loop.patch")
set(QB_VST3_WRAPPER_COPY "${PROJECT_BINARY_DIR}/juce_vst3_client/juce_VST3_Wrapper.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QB_VST3_WRAPPER}" "${QB_VST3_WRAPPER_PATCH}")

set(qb_patching_dir "${PROJECT_BINARY_DIR}/juce_vst3_client/patching")
file(REMOVE_RECURSE "${qb_patching_dir}")
file(MAKE_DIRECTORY "${qb_patching_dir}")
file(READ "${QB_VST3_WRAPPER}" qb_wrapper_text)
string(REPLACE "\r\n" "\n" qb_wrapper_text "${qb_wrapper_text}")
file(WRITE "${qb_patching_dir}/juce_VST3_Wrapper.cpp" "${qb_wrapper_text}")
unset(qb_wrapper_text)
qb_apply_juce_patch("${QB_VST3_WRAPPER_PATCH}" FILE "${qb_patching_dir}/juce_VST3_Wrapper.cpp"
    ONTO "${QB_VST3_WRAPPER}"
    CHECK "whether that JUCE keeps one registration per plug-in window in the VST3 wrapper's EventHandler::unregisterHandlerForFrame")
file(COPY_FILE "${qb_patching_dir}/juce_VST3_Wrapper.cpp" "${QB_VST3_WRAPPER_COPY}" ONLY_IF_DIFFERENT)

# JUCE's VST3 wrapper target lists the module's entry files; its VST3 entry gives way to the copy.
set(qb_vst3_entry "${QB_VST3_CLIENT_DIR}/juce_audio_plugin_client_VST3.cpp")
get_target_property(qb_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
if(NOT qb_vst3_entry IN_LIST qb_vst3_sources)
    message(FATAL_ERROR "JUCE's VST3 wrapper target no longer lists ${qb_vst3_entry}; "
        "cmake/QbJuceVst3Client.cmake must learn where the wrapper is compiled now.")
endif()
list(REMOVE_ITEM qb_vst3_sources "${qb_vst3_entry}")
list(APPEND qb_vst3_sources "${QB_VST3_WRAPPER_COPY}")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${qb_vst3_sources}")
set_source_files_properties("${QB_VST3_WRAPPER_COPY}" PROPERTIES
    COMPILE_OPTIONS "-iquote;${QB_VST3_CLIENT_DIR}/VST3")
