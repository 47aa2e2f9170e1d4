# The plug-in's shared-code target doubles as the project's single static library.
# The format wrappers add only their entry glue (see plugin/).
set(QB_PLUGIN_FORMATS VST3 LV2 Standalone)
# The LV2 plug-in's identity; the host test loads the bundle by it.
set(QB_LV2_URI "https://quillbrook.audio/plugins/qb-rozu")

juce_add_plugin(qb_rozu
    COMPANY_NAME "Quillbrook"
    COMPANY_WEBSITE "https://quillbrook.audio"
    LV2URI "${QB_LV2_URI}"
    PRODUCT_NAME "QB Rozu"
    PLUGIN_MANUFACTURER_CODE Qbrk
    PLUGIN_CODE Rozu
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Fx
    FORMATS ${QB_PLUGIN_FORMATS})

set_target_properties(qb_rozu PROPERTIES POSITION_INDEPENDENT_CODE ON)

# fontconfig: the brand typefaces find installed fonts for characters the embedded ones lack
# (foundation/ui/SystemFontFallback).
pkg_check_modules(QB_JUCE_SYSLIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib freetype2 fontconfig)

target_compile_definitions(qb_rozu
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_link_libraries(qb_rozu
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        PkgConfig::QB_JUCE_SYSLIBS
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

target_include_directories(qb_rozu PUBLIC ${PROJECT_SOURCE_DIR})
# Debug builds report a failed jassert through juce::Logger, where the test programs turn it into
# a failure (tests/support/TestMain.cpp); elsewhere it prints as before.
target_compile_definitions(qb_rozu PUBLIC $<$<CONFIG:Debug>:JUCE_LOG_ASSERTIONS=1>)
# JUCE's headers are system headers for the library and for everything that links it, so only
# warnings in our own code count (cmake/QbWarnings.cmake).
target_include_directories(qb_rozu SYSTEM PUBLIC "${QB_JUCE_MODULES_DIR}")

# Debian's JUCE does not carry the LV2URI argument into the generated defines on every path;
# the explicit definition wins over JuceLV2Defines.h (which only defines it when missing).
target_compile_definitions(qb_rozu PUBLIC JucePlugin_LV2URI="${QB_LV2_URI}")

# JUCE writes the LV2 description (dsp.ttl, manifest.ttl) in a post-build step of the LV2
# target; this one runs after it and mends what JUCE 7.0.5 writes wrongly for us (see
# plugin/Lv2Description.h). The tool is defined in plugin/.
add_custom_command(TARGET qb_rozu_LV2 POST_BUILD
    COMMAND qb_lv2_description_tool "$<TARGET_FILE_DIR:qb_rozu_LV2>"
    VERBATIM)
add_dependencies(qb_rozu_LV2 qb_lv2_description_tool)

# The VST3 wrapper compiles from a patched copy of Debian's file (see there).
include(cmake/QbJuceVst3Client.cmake)
# So does the LV2 client.
include(cmake/QbJuceLv2Client.cmake)
# So do JUCE's Linux windowing and its value tree state, for every target that links their
# modules (see there).
include(cmake/QbJuceModulePatches.cmake)
