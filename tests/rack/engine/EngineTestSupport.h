/*
 * Tests read the effects of a commit in two places: the published frame, and the lists in which
 * the host stub keeps what the host was told. A publication builds a frame that shares the
 * unflagged banks with the current one, lets the caller's stager fill it, and commits it. A
 * descriptor's row also indexes the bindings, session words and frame scalars, and is the index in
 * the stub's value messages. The frame helpers need a frame already published.
 */
#pragma once

// A headless parameter authority for the engine tests: its protected state exposed, a dummy
// processor that receives the host parameters, and helpers that publish frames the way the
// session edits do.

#include "rack/engine/runtime/BankSource.h"
#include "rack/engine/runtime/Frame.h"
#include "rack/engine/runtime/HostParameter.h"
#include "rack/engine/runtime/Metadata.h"
#include "rack/engine/runtime/ParameterAuthority.h"
#include "rack/engine/runtime/UiDelivery.h"
#include "rack/engine/runtime/UiParameter.h"
#include "rack/engine/runtime/ViewDelivery.h"
#include "rack/engine/schema/DescriptorTable.h"
#include "tests/support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace qb::test
{
using rack::runtime::ParameterAuthority;
using rack::runtime::ScalarValue;
using rack::schema::Identity;
using rack::schema::ModuleType;

/** A processor that only owns host parameters and counts host display updates. */
class HostStub final : public juce::AudioProcessor, private juce::AudioProcessorListener
{
public:
    // The stub listens to itself, so JUCE's listener callbacks for its own parameters land in the
    // private overrides below.
    HostStub() { addListener (this); }
    ~HostStub() override { removeListener (this); }

    const juce::String getName() const override { return "HostStub"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock; // the double-precision overload stays visible
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    int displayUpdates = 0;
    // Details of the latest change; earlier ones survive in the count alone.
    juce::AudioProcessorListener::ChangeDetails lastDetails;
    // Parameter index and normalised value, in order of arrival. Nothing here empties the list, so
    // a test clears it before the step it measures.
    std::vector<std::pair<int, float>> valueMessages;
    // True marks the beginning of a gesture, false its end.
    std::vector<std::pair<int, bool>> gestures;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        valueMessages.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*,
                                const juce::AudioProcessorListener::ChangeDetails& details) override
    {
        ++displayUpdates;
        lastDetails = details;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gestures.emplace_back (index, true);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        gestures.emplace_back (index, false);
    }
};

/** The authority with its state open to the tests. */
class TestAuthority : public ParameterAuthority
{
public:
    using ParameterAuthority::bankScalars;
    using ParameterAuthority::bindings;
    using ParameterAuthority::busy;
    using ParameterAuthority::commitCount;
    using ParameterAuthority::descriptors;
    using ParameterAuthority::domain;
    using ParameterAuthority::hostParameters;
    using ParameterAuthority::metadata;
    using ParameterAuthority::mutex;
    using ParameterAuthority::uiDelivery;
    using ParameterAuthority::uiRevisions;
    using ParameterAuthority::valuesChanged;
    using ParameterAuthority::views;

    static BankFlags allBanks (bool value)
    {
        BankFlags f;
        f.fill (value);
        return f;
    }

    /** Runs `fn` with the published frame inside a read section. */
    template<typename Fn>
    auto withCurrent (Fn&& fn)
    {
        // The section covers the call, so the frame stays alive while `fn` runs. The plain auto
        // return type copies the result out, but a pointer into the frame is not protected after
        // the return.
        Domain::ReadSection section (domain);
        return fn (*section.frame());
    }

    Frame& current() const
    {
        // The section closes on return, so the reference does not keep the frame alive: use it
        // before a later publication can retire the frame, or compare its address alone.
        Domain::ReadSection section (domain);
        return *section.frame();
    }

    /** Publishes a frame that shares every bank except those flagged in `replace`, built from
        `session` (the current one when null). */
    bool publish (const BankFlags& replace = allBanks (false),
                  const qb::rack::schema::SessionState* session = nullptr, const Stager& stage = {},
                  const BankFlags& recalled = allBanks (false), BankSource* origin = nullptr,
                  const ForcedWrites* forced = nullptr)
    {
        Hold hold (*this);
        // Stays open through the commit, because the snapshot and the build both read the outgoing
        // frame, which must not be collected meanwhile.
        Domain::ReadSection section (domain);
        auto* c = section.frame();
        ScalarFlags changedFlags{};
        // The snapshot is given the changed flags to fill; with a session passed in they stay
        // clear.
        auto s = session != nullptr ? *session : c->snapshot (&changedFlags);
        BankFlags reuse;
        // The build takes the banks to keep, the inverse of what callers flag: replace[8] alone
        // gives reuse[8] false and the rest true.
        for (size_t b = 0; b < reuse.size(); ++b)
            reuse[b] = !replace[b];
        auto next = build (s, c, &reuse, true, &changedFlags);
        const auto ok = commit (next, stage, origin, forced, recalled, {});
        return ok;
    }

    /** A bank of `identity` gets new bank values carrying `session`'s words. */
    bool replaceBank (Identity identity, const qb::rack::schema::SessionState* session = nullptr)
    {
        auto flags = allBanks (false);
        flags[(size_t) bankOf (identity)] = true;
        return publish (flags, session);
    }

    // Gives -1 for an unknown identifier, which must not be used as an index.
    int rowOf (const juce::String& hostId) const
    {
        const auto it = std::find_if (descriptors.begin(), descriptors.end(),
                                      [&] (auto& d) { return d.hostId == hostId; });
        return it == descriptors.end() ? -1 : (int) (it - descriptors.begin());
    }
};

// Copies the bit pattern, the form session words have: 1.0f gives 0x3F800000. Zero and negative
// zero therefore compare as different.
inline std::uint32_t bitsOf (float f)
{
    std::uint32_t b;
    std::memcpy (&b, &f, sizeof (b));
    return b;
}

// The ordinal must fit a byte; 256 would become 0.
inline Identity identityOf (ModuleType type, int ordinal)
{
    return {type, (std::uint8_t) ordinal};
}

} // namespace qb::test
