// The Delay processor's editor choices, A/B compare and preset operations (message thread).

#include "modules/delay/DelayProcessor.h"

#include <algorithm>

namespace qbdelay_m3
{
namespace
{
bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

//==============================================================================
void DelayProcessor::applyUi (const UiState& state)
{
    mixLocked.store (state.mixLock);
    advancedIsOpen.store (state.advancedOpen);
    spaceViewShown.store (state.spaceView);
    currentPresetIndex.store (
        state.presetIndex == -1 && state.userPreset != nullptr ? -1 : std::clamp (state.presetIndex, 0, 5));
    currentUserPreset.store (state.userPreset);
}

void DelayProcessor::syncUiLocked (bool)
{
    const auto stored = source != nullptr ? source->copyUiState() : juce::ValueTree();
    applyUi (decodeUiState (stored, ownParameters));
}

UiState DelayProcessor::currentUi() const
{
    UiState state;
    state.mixLock = mixLocked.load();
    state.advancedOpen = advancedIsOpen.load();
    state.spaceView = spaceViewShown.load();
    state.presetIndex = currentPresetIndex.load();
    state.userPreset = currentUserPreset.load();
    return state;
}

void DelayProcessor::storeUi (unsigned mask)
{
    if (source != nullptr)
        source->storeUiState (encodeUiFields (currentUi(), mask));
}

void DelayProcessor::syncUiFromSource()
{
    const std::lock_guard<std::mutex> lock (uiMutex);
    syncUiLocked (false);
}

void DelayProcessor::setMixLock (bool on)
{
    const std::lock_guard<std::mutex> lock (uiMutex);
    syncUiLocked (false);
    mixLocked.store (on);
    storeUi (uiMixLock);
}

void DelayProcessor::setAdvancedOpen (bool open)
{
    const std::lock_guard<std::mutex> lock (uiMutex);
    syncUiLocked (false);
    advancedIsOpen.store (open);
    storeUi (uiAdvancedOpen);
}

void DelayProcessor::setSpaceView (bool space)
{
    const std::lock_guard<std::mutex> lock (uiMutex);
    syncUiLocked (false);
    spaceViewShown.store (space);
    storeUi (uiView);
}

//==============================================================================
bool DelayProcessor::abToggle()
{
    if (source == nullptr)
        return false;
    commitPendingSyncConversion();
    const ScopedBulkLoad recall (*this);
    return source->toggleComparison();
}

bool DelayProcessor::abCopy()
{
    if (source == nullptr)
        return false;
    commitPendingSyncConversion();
    const ScopedBulkLoad recall (*this);
    source->copyComparisonToOther();
    return true;
}

//==============================================================================
void DelayProcessor::applyPresetValues (const RawValues& v, bool alwaysSetRightTime)
{
    const auto set = [this] (const char* id, float plain)
    {
        if (auto* parameter = parameterForControl (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    const auto toggle = [] (bool on) { return on ? 1.0f : 0.0f; };

    set ("voice", (float) v.voice);
    set ("stereo_mode", (float) v.stereoMode);
    set ("sync", toggle (v.sync));
    set ("time_note", (float) v.timeNote);
    set ("time_ms", v.timeMs);
    set ("feedback_pct", v.feedbackPct);
    if (!mixLocked.load())
        set ("mix_pct", v.mixPct);
    set ("drive_pct", v.drivePct);
    set ("low_cut_hz", v.lowCutHz);
    set ("high_cut_hz", v.highCutHz);
    set ("width_pct", v.widthPct);
    set ("duck_pct", v.duckPct);
    set ("motion_pct", v.motionPct);
    set ("motion_rate_hz", v.motionRateHz);
    set ("age_pct", v.agePct);
    set ("duck_recovery_sync", toggle (v.duckRecoverySync));
    set ("duck_recovery_note", (float) v.duckRecoveryNote);
    set ("duck_release_ms", v.duckReleaseMs);
    set ("lr_offset_pct", v.lrOffsetPct);
    set ("drive_character", (float) v.driveCharacter);
    set ("tilt_db", v.tiltDb);
    set ("dual", toggle (v.dual));
    if (alwaysSetRightTime || v.dual)
        set ("time_note_r", (float) v.timeNoteR);
}

void DelayProcessor::loadFactoryPreset (int index)
{
    const ScopedBulkLoad recall (*this);
    const auto normalised = ((index % kNumFactoryPresets) + kNumFactoryPresets) % kNumFactoryPresets;
    {
        const std::lock_guard<std::mutex> lock (uiMutex);
        syncUiLocked (true);
    }
    applyPresetValues (factoryPresets()[normalised].values, false);
    {
        const std::lock_guard<std::mutex> lock (uiMutex);
        syncUiLocked (false);
        currentUserPreset.store (nullptr);
        currentPresetIndex.store (normalised);
        storeUi (uiPresetIndex);
    }
}

juce::Result DelayProcessor::loadUserPresetFrom (const juce::File& file)
{
    if (!onMessageThread())
        return juce::Result::fail ("Preset loading requires the message thread.");
    UserPreset loaded;
    if (const auto result = readUserPreset (file, ownParameters, loaded); result.failed())
        return result;

    auto preset = std::make_shared<const UserPreset> (std::move (loaded));
    commitPendingSyncConversion();
    const ScopedBulkLoad recall (*this);
    {
        const std::lock_guard<std::mutex> lock (uiMutex);
        syncUiLocked (true);
    }
    applyPresetValues (preset->values, true);
    {
        const std::lock_guard<std::mutex> lock (uiMutex);
        syncUiLocked (false);
        currentUserPreset.store (preset);
        currentPresetIndex.store (-1);
        storeUi (uiPresetIndex);
    }
    return juce::Result::ok();
}

juce::Result DelayProcessor::saveUserPresetTo (const juce::File& folder, const juce::String& name,
                                               bool overwrite)
{
    if (!onMessageThread())
        return juce::Result::fail ("Preset saving requires the message thread.");
    commitPendingSyncConversion();
    auto preset = std::make_shared<const UserPreset> (UserPreset{name, readRaw()});
    if (const auto result = writeUserPreset (folder, *preset, overwrite); result.failed())
        return result;
    {
        const std::lock_guard<std::mutex> lock (uiMutex);
        syncUiLocked (false);
        currentUserPreset.store (preset);
        currentPresetIndex.store (-1);
        storeUi (uiPresetIndex);
    }
    return juce::Result::ok();
}

juce::String DelayProcessor::currentPresetName() const
{
    const auto preset = currentUserPreset.load();
    const auto index = currentPresetIndex.load();
    if (index == -1 && preset != nullptr)
        return preset->name;
    return factoryPresets()[std::clamp (index, 0, kNumFactoryPresets - 1)].name;
}

RawValues DelayProcessor::currentPresetReference() const
{
    const auto preset = currentUserPreset.load();
    const auto index = currentPresetIndex.load();
    if (index == -1 && preset != nullptr)
        return preset->values;
    return factoryPresets()[std::clamp (index, 0, kNumFactoryPresets - 1)].values;
}

} // namespace qbdelay_m3
