#pragma once

#include "rack/engine/runtime/BankSource.h"
#include "rack/engine/runtime/HostParameter.h"
#include "rack/engine/runtime/LayoutMirrorParameter.h"

namespace qb::rack::runtime
{
/** The parameter object a module editor control in the rack attaches to. It keeps no value:
    it shows the published frame's value, writes through the row's host parameter (so the host
    records the edit and the audio thread reads it), forwards gestures, refuses writes once its
    module is not current or its gesture was cancelled by a commit, and refreshes its listeners
    asynchronously on the message thread whenever the value changes anywhere.

    Created and destroyed on the message thread; getValue takes no lock. */
class ParameterAuthority::BankSource::UiParameter final : public LayoutMirrorParameter,
                                                          private juce::AudioProcessorParameter::Listener
{
public:
    UiParameter (BankSource& source, int row, HostParameter& hostParameter, const ScalarValue& ownCell,
                 const BankValues* values, schema::Identity identity, juce::RangedAudioParameter& layout);
    ~UiParameter() override;

    float getValue() const override;
    void setValue (float normalisedValue) override;

    /** Stops everything: pending refreshes, an open gesture, all listener registrations.
        Idempotent. Takes the authority's mutex. */
    void detach();

    /** Commit: ends an open gesture on the host parameter and refuses the rest of the drag. */
    void cancelGesture();

    bool isGestureOpen() const noexcept { return gestureOpen; }
    bool isDetached() const noexcept { return detached.load(); }

private:
    /** Hears the editor's gesture begin and end on the proxy itself. */
    struct GestureListener final : public juce::AudioProcessorParameter::Listener
    {
        explicit GestureListener (UiParameter& p)
            : owner (p)
        {
        }
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
        UiParameter& owner;
    };

    // Listener of the host parameter (JUCE listener and UI listener list).
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    HostParameter* host() const noexcept { return lifetime->owner.load(); }
    float shownValue() const;
    void refresh();

    GestureListener gestureListener{*this};
    std::shared_ptr<HostParameter::Lifetime> lifetime;
    BankSource& source;
    Token token;
    const int row;
    const ScalarValue& ownCell;
    const BankValues* values;
    schema::Identity identity;
    bool gestureOpen = false;
    bool gestureCancelled = false;
    std::atomic<bool> detached{false};
    std::shared_ptr<ViewToken> viewToken;
};

} // namespace qb::rack::runtime
