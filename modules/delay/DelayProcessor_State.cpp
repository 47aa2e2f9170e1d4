// The Delay processor's editor choices, A/B compare and preset operations (message thread).

#include "modules/delay/DelayProcessor.h"
#include "modules/delay/ParameterIds.h"

#include <algorithm>

namespace qbdelay_m3
{
namespace
{
// Answers false when no MessageManager exists, and asks for the instance without creating one, so
// a mere check never brings one into being.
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
    // An index of -1 survives only together with a user preset; otherwise the index is clamped
    // into 0 to 5. So -1 without a user preset becomes 0, and 9 becomes 5.
    currentPresetIndex.store (
        state.presetIndex == -1 && state.userPreset != nullptr ? -1 : std::clamp (state.presetIndex, 0, 5));
    currentUserPreset.store (state.userPreset);
}

// Replaces the atomics with what the source holds, or with the decoding of an empty tree when
// there is no source. The caller must already hold uiMutex, and must set its own new value after
// this call, because anything set before it is overwritten here. The flag is ignored.
void DelayProcessor::syncUiLocked (bool)
{
    const auto stored = source != nullptr ? source->copyUiState() : juce::ValueTree();
    applyUi (decodeUiState (stored, referenceParameters()));
}

// Loads each atomic separately, so the result is a consistent set only while the caller holds
// uiMutex.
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

// Encodes the current choices, with the mask naming the fields to write. Callers refresh through
// syncUiLocked and change their one atomic first, so what is encoded here already contains the
// change. Without a source the choice lives in the atomics alone.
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

// The three setters share one sequence under uiMutex: refresh from the source, change one atomic,
// store that one field. Holding the lock throughout keeps a concurrent refresh from putting the
// old value back between the change and the store.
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
    // Has to come before the bulk load: commitPendingSyncConversion returns without writing while
    // recallDepth is above zero. Committing now puts the converted time into its parameter before
    // the comparison switches.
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

// Without a source there is nothing to compare, and A counts as active.
bool DelayProcessor::abActiveIsA() const
{
    return source == nullptr || source->isComparisonAActive();
}

//==============================================================================
void DelayProcessor::applyPresetValues (const RawValues& v, bool alwaysSetRightTime)
{
    const auto set = [this] (const char* id, float plain)
    {
        // An id without a parameter is skipped, and the remaining values are still applied.
        if (auto* parameter = parameterForControl (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    const auto toggle = [] (bool on) { return on ? 1.0f : 0.0f; };

    set (kVoiceId, (float) v.voice);
    set (kStereoModeId, (float) v.stereoMode);
    set (kSyncId, toggle (v.sync));
    set (kTimeNoteId, (float) v.timeNote);
    set (kTimeMsId, v.timeMs);
    set (kFeedbackPctId, v.feedbackPct);
    // With the lock on, the mix stays where the user left it, whatever the preset contains.
    if (!mixLocked.load())
        set (kMixPctId, v.mixPct);
    set (kDrivePctId, v.drivePct);
    set (kLowCutHzId, v.lowCutHz);
    set (kHighCutHzId, v.highCutHz);
    set (kWidthPctId, v.widthPct);
    set (kDuckPctId, v.duckPct);
    set (kMotionPctId, v.motionPct);
    set (kMotionRateHzId, v.motionRateHz);
    set (kAgePctId, v.agePct);
    set (kDuckRecoverySyncId, toggle (v.duckRecoverySync));
    set (kDuckRecoveryNoteId, (float) v.duckRecoveryNote);
    set (kDuckReleaseMsId, v.duckReleaseMs);
    set (kLrOffsetPctId, v.lrOffsetPct);
    set (kDriveCharacterId, (float) v.driveCharacter);
    set (kTiltDbId, v.tiltDb);
    set (kDualId, toggle (v.dual));
    // A factory preset passes false, so one that is not dual leaves the right-hand note untouched;
    // a user preset passes true and restores it even when dual is off.
    if (alwaysSetRightTime || v.dual)
        set (kTimeNoteRId, (float) v.timeNoteR);
}

void DelayProcessor::loadFactoryPreset (int index)
{
    const ScopedBulkLoad recall (*this);
    // The remainder of a negative number is negative in C++, hence the second addition and modulo:
    // -1 gives the last preset, and kNumFactoryPresets gives 0.
    const auto normalised = ((index % kNumFactoryPresets) + kNumFactoryPresets) % kNumFactoryPresets;
    {
        // Fetches the stored mix lock before applyPresetValues consults it. The lock is released
        // before the parameters are set, because std::mutex cannot be taken twice by one thread
        // and a notification that led back to a setter here would deadlock.
        const std::lock_guard<std::mutex> lock (uiMutex);
        syncUiLocked (true);
    }
    applyPresetValues (factoryPresets()[normalised].values, false);
    {
        const std::lock_guard<std::mutex> lock (uiMutex);
        // Refreshing again picks up choices changed while the parameters were being set. The
        // preset fields must follow it, or the refresh would bring back the previous selection.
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
    // The file is read completely into a local before anything else happens, so a failed read
    // leaves the parameters and the selected preset as they were.
    if (const auto result = readUserPreset (file, referenceParameters(), loaded); result.failed())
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
        // The index -1 marks a user preset and counts only while currentUserPreset is not null;
        // currentPresetName and currentPresetReference test both.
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
    // The preset is current under the name its file gets (trimmed by the name rule).
    juce::String checkedName;
    if (const auto checked = newPresetName (name, checkedName); checked.failed())
        return checked;
    // Writes a waiting time conversion into its parameter before readRaw collects the values for
    // the preset.
    commitPendingSyncConversion();
    auto preset = std::make_shared<const UserPreset> (UserPreset{checkedName, readRaw()});
    // Selection changes only after the write succeeds, so a failure, such as a refused overwrite,
    // keeps the former preset current.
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
    // The local shared pointer keeps the preset alive while its name is copied, even if another
    // load replaces it meanwhile. An index of -1 without a preset falls back to factory preset 0
    // through the clamp.
    const auto preset = currentUserPreset.load();
    const auto index = currentPresetIndex.load();
    if (index == -1 && preset != nullptr)
        return preset->name;
    return factoryPresets()[std::clamp (index, 0, kNumFactoryPresets - 1)].name;
}

// Chooses between user and factory preset by the same test as currentPresetName, so name and
// reference values follow one selection.
RawValues DelayProcessor::currentPresetReference() const
{
    const auto preset = currentUserPreset.load();
    const auto index = currentPresetIndex.load();
    if (index == -1 && preset != nullptr)
        return preset->values;
    return factoryPresets()[std::clamp (index, 0, kNumFactoryPresets - 1)].values;
}

} // namespace qbdelay_m3
