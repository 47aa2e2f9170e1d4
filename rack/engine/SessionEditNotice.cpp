#include "rack/engine/SessionEditNotice.h"

namespace qb::rack
{
namespace
{
/** Lock-free, as the host's audio thread asks it for every value it writes.
    MessageManager::existsAndIsCurrentThread() takes the manager's thread-id mutex in JUCE 7;
    existsAndIsLockedByCurrentThread() reads the same id without it (and is also true for a thread
    holding a MessageManagerLock, which the audio thread never does). The id changes only while
    an LV2 host's UI thread takes the message loop over or hands it back; a thread that is the
    message thread neither before nor after reads false either way. */
bool onMessageThread() noexcept
{
    return juce::MessageManager::existsAndIsLockedByCurrentThread();
}
} // namespace

SessionEditNotice::SessionEditNotice (juce::AudioProcessor& p)
    : processor (p)
    , listening (p.wrapperType == juce::AudioProcessor::wrapperType_LV2)
    , tellsEdits (listening || p.wrapperType == juce::AudioProcessor::wrapperType_VST3)
    , gestureOpen ((size_t) p.getParameters().size(), false)
{
    if (listening)
        processor.addListener (this);
}

SessionEditNotice::~SessionEditNotice()
{
    if (listening)
        processor.removeListener (this);
    cancelPendingUpdate();
}

void SessionEditNotice::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    if (!onMessageThread() || announcing.load() > 0)
        return;
    // Within a gesture the value moves with the pointer: the gesture's end tells the host.
    if (juce::isPositiveAndBelow (index, (int) gestureOpen.size()) && gestureOpen[(size_t) index])
        return;
    triggerAsyncUpdate();
}

void SessionEditNotice::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (onMessageThread() && juce::isPositiveAndBelow (index, (int) gestureOpen.size()))
        gestureOpen[(size_t) index] = true;
}

void SessionEditNotice::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (!onMessageThread())
        return;
    if (juce::isPositiveAndBelow (index, (int) gestureOpen.size()))
        gestureOpen[(size_t) index] = false;
    triggerAsyncUpdate();
}

void SessionEditNotice::handleAsyncUpdate()
{
    // The LV2 wrapper sends state:StateChanged with the next block it runs (or its window tells
    // a host that does not run it); the VST3 wrapper calls the host's setDirty.
    processor.updateHostDisplay (
        juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

} // namespace qb::rack
