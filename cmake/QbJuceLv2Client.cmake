# The LV2 client (JUCE's juce_audio_plugin_client/LV2/juce_LV2_Client.cpp) is built from a copy
# of Debian's file with two fixes, applied in this order:
# - cmake/juce/lv2-client-block-length.patch: it reads a host's block-length option by its type
#   whatever its size field says (Audacity passes an 8-byte Int and was refused), falls back when
#   there is none, and plays blocks longer than it prepared for in pieces, so a host announcing a
#   million-frame block does not cost hundreds of megabytes;
# - cmake/juce/lv2-client-edits-while-stopped.patch: after each edit the UI writes the host's
#   enabled port its unchanged value, which a host that runs no plug-in while stopped (Qtractor)
#   hears as an edit of its session; state:StateChanged reaches it only from run();
# - cmake/juce/lv2-client-bounded-idle.patch: a host's UI idle call runs the plug-in's message loop
#   for a bounded time (foundation/ui/HostIdleDispatch.h), not until nothing is pending, which
#   never comes where timers fall due faster than they run.
#
# As for the VST3 wrapper (cmake/QbJuceVst3Client.cmake): at configure time Debian's file is
# copied into the build tree (CRLF made LF) and patched there; the copy compiles in place of
# Debian's LV2 entry file, which only includes it. Its includes are all of the module path, so
# every other file stays Debian's. The copy is rewritten only when it changes. When a new JUCE
# no longer takes a patch, configure stops here and says what to check in that JUCE before the
# patch is dropped or made anew.

include(cmake/QbJucePatch.cmake)

set(QB_LV2_CLIENT_DIR "${QB_JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(QB_LV2_CLIENT "${QB_LV2_CLIENT_DIR}/LV2/juce_LV2_Client.cpp")
set(QB_LV2_CLIENT_PATCHES
    "${PROJECT_SOURCE_DIR}/cmake/juce/lv2-client-block-length.patch"
    "${PROJECT_SOURCE_DIR}/cmake/juce/lv2-client-edits-while-stopped.patch"
    "${PROJECT_SOURCE_DIR}/cmake/juce/lv2-client-bounded-idle.patch")
set(QB_LV2_CLIENT_COPY "${PROJECT_BINARY_DIR}/juce_lv2_client/juce_LV2_Client.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QB_LV2_CLIENT}" ${QB_LV2_CLIENT_PATCHES})

set(qb_patching_dir "${PROJECT_BINARY_DIR}/juce_lv2_client/patching")
file(REMOVE_RECURSE "${qb_patching_dir}")
file(MAKE_DIRECTORY "${qb_patching_dir}")
file(READ "${QB_LV2_CLIENT}" qb_client_text)
string(REPLACE "\r\n" "\n" qb_client_text "${qb_client_text}")
file(WRITE "${qb_patching_dir}/juce_LV2_Client.cpp" "${qb_client_text}")
unset(qb_client_text)
foreach(qb_lv2_patch IN LISTS QB_LV2_CLIENT_PATCHES)
    if(qb_lv2_patch MATCHES "block-length")
        string(CONCAT qb_patch_check "whether that JUCE's LV2 instantiate takes an atom:Int "
            "bufs:maxBlockLength whose size field says 8, instantiates without one, and "
            "prepares no more than a bounded block however long the host announces")
    elseif(qb_lv2_patch MATCHES "bounded-idle")
        string(CONCAT qb_patch_check "whether that JUCE's LV2 UI idle call returns while timers "
            "keep its message loop busy")
    else()
        string(CONCAT qb_patch_check "whether that JUCE's LV2 UI tells a host that does not run the "
            "plug-in (Qtractor, stopped) of an edit without waiting for run()")
    endif()
    qb_apply_juce_patch("${qb_lv2_patch}" FILE "${qb_patching_dir}/juce_LV2_Client.cpp"
        ONTO "${QB_LV2_CLIENT}" CHECK "${qb_patch_check}")
endforeach()
file(COPY_FILE "${qb_patching_dir}/juce_LV2_Client.cpp" "${QB_LV2_CLIENT_COPY}" ONLY_IF_DIFFERENT)

# JUCE's LV2 client target lists the module's entry files; its LV2 entry gives way to the copy.
set(qb_lv2_entry "${QB_LV2_CLIENT_DIR}/juce_audio_plugin_client_LV2.cpp")
get_target_property(qb_lv2_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
if(NOT qb_lv2_entry IN_LIST qb_lv2_sources)
    message(FATAL_ERROR "JUCE's LV2 client target no longer lists ${qb_lv2_entry}; "
        "cmake/QbJuceLv2Client.cmake must learn where the client is compiled now.")
endif()
list(REMOVE_ITEM qb_lv2_sources "${qb_lv2_entry}")
list(APPEND qb_lv2_sources "${QB_LV2_CLIENT_COPY}")
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES "${qb_lv2_sources}")
