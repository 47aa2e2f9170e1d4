#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace qb::rack
{
/** Tells the host that the session changed after each edit made in the rack window, so the
    host marks its session as modified (and asks to save it).

    JUCE 7.0.5's LV2 wrapper sends state:StateChanged only for a change flagged as
    non-parameter state; a parameter edit goes out as patch:Set alone, which a host such as
    Ardour 7 does not count as a change of its session. So under LV2 every edit is told that
    way. A VST3 host learns a parameter edit through the parameter's own gesture, but nothing of
    an edit that changes no parameter (a size or the panel chosen, a rename): the VST3 wrapper
    makes the flag a call of the host's setDirty, which Ardour 7 takes as a change of its
    session. Hosts of the other formats are told nothing here.

    An edit from the window is a parameter change on the plug-in's message thread: the end of a
    gesture, or a value set outside any gesture (a toggle, a typed value, a preset or A/B
    recall). Values the host writes arrive on its audio thread and are not edits, nor are the
    values the rack tells the host inside a host's call (a restore, a preparation). A drag
    notifies once, at its gesture's end; what arrives within one message-loop turn is told once.

    Created, used and destroyed on the message thread; the listener callbacks run on any thread
    and, off the message thread, return without a lock or an allocation. */
class SessionEditNotice final : private juce::AudioProcessorListener, private juce::AsyncUpdater
{
public:
    explicit SessionEditNotice (juce::AudioProcessor& processor);
    ~SessionEditNotice() override;

    /** Whether parameter edits are told (the plug-in is loaded as LV2). */
    bool isListening() const noexcept { return listening; }

    /** An edit that changes what the session saves without a parameter or a committed frame
        (the window's size or panel chosen again, a rename, a chain preset mark): told as a
        parameter edit is under LV2, and under VST3 too. Any thread but the audio thread. */
    void tellOfEdit()
    {
        if (tellsEdits)
            triggerAsyncUpdate();
    }

    /** While one lives, value changes are the rack telling the host its values (a host's call:
        a restore, a preparation), not edits. Any thread; may nest. */
    class ScopedAnnouncement
    {
    public:
        explicit ScopedAnnouncement (SessionEditNotice& n) noexcept
            : notice (n)
        {
            ++notice.announcing;
        }
        ~ScopedAnnouncement() { --notice.announcing; }
        ScopedAnnouncement (const ScopedAnnouncement&) = delete;
        ScopedAnnouncement& operator= (const ScopedAnnouncement&) = delete;

    private:
        SessionEditNotice& notice;
    };

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void handleAsyncUpdate() override;

    juce::AudioProcessor& processor;
    const bool listening;
    const bool tellsEdits;
    /** Per parameter index, whether a gesture from the window is open (message thread). Sized
        once, when the parameters are all registered. */
    std::vector<bool> gestureOpen;
    std::atomic<int> announcing{0};
};

} // namespace qb::rack
