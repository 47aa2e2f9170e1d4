#pragma once

// Shared by the chain preset controller, presenter and gallery tests: user presets saved into
// the temporary HOME as another rack window would save them.

#include "rack/engine/RackV3Processor.h"
#include "rack/presets/ChainPresetStore.h"

#include <gtest/gtest.h>

namespace qb::test
{
/** The user's chain preset folder under the (temporary) application-data folder. */
inline juce::File userChainPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("QuillbrookRack")
        .getChildFile ("Chain Presets");
}

/** Saves the rack's current chain as the user preset `name` (the test fails when it cannot). */
inline void saveUserPreset (rack::RackV3Processor& rack, const juce::String& name)
{
    auto store = rack::presets::makeDefaultUserStore (rack.descriptorTable());
    rack::schema::SessionState session;
    ASSERT_TRUE (rack.captureChainPreset (session));
    const auto intent = store->prepareSave (name.toStdString());
    ASSERT_TRUE (intent.status.ok()) << intent.status.message;
    ASSERT_TRUE (store->save ({{}, session}, intent, true).ok());
}

/** Plants a user preset file that cannot be read ("Unsupported chain preset envelope."). */
inline void writeUnreadablePreset (const juce::String& name)
{
    ASSERT_TRUE (userChainPresetFolder().createDirectory().wasOk());
    ASSERT_TRUE (userChainPresetFolder().getChildFile (name + ".qbrackpreset").replaceWithText ("<r/>"));
}
} // namespace qb::test
