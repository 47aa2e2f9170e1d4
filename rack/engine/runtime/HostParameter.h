#pragma once

#include "foundation/parameters/TypedParameter.h"
#include "rack/engine/runtime/ParameterAuthority.h"

namespace qb::rack::runtime
{
/** The object the host sees for one row of the table: fixed identifier, name, version hint and
    traits, reading and writing that row's cell in whichever frame is published at the moment.

    setValue/getValue and the forwarded traits run on any host thread without a lock or an
    allocation; the user-interface path (uiIsCurrent, pinUiFrame, uiValue, setUiValue,
    refreshViews) serves the parameter proxies and realtime bindings. Owned by the processor
    once registered. */
class ParameterAuthority::HostParameter final : public juce::RangedAudioParameter,
                                                public qb::parameters::ReadsTypedText
{
public:
    /** Shared token whose owner is cleared first thing when the host parameter dies, so a
        holder sees either a live host parameter or null. */
    struct Lifetime
    {
        std::atomic<HostParameter*> owner{nullptr};
    };

    /** The authority's lifetimes of all rows, one allocation for the whole table; a host
        parameter's lifetime aliases its row's slot. */
    using Lifetimes = std::array<Lifetime, kScalarCount>;

    /** `lifetimes` is the authority's table (the parameter keeps a share of it, so holders of
        the lifetime may outlive the authority). */
    HostParameter (ParameterAuthority& authority, int row, const std::shared_ptr<Lifetimes>& lifetimes);
    ~HostParameter() override;

    //==============================================================================
    /** Host write into the published frame's cell; ignored outside 0...1 and when nothing is
        published. No notification (the wrapper notifies). */
    void setValue (float normalisedValue) override;
    /** The published cell, normalised; the layout default when nothing is published. */
    float getValue() const override;
    juce::String getCurrentValueAsText() const override;

    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    /** The layout parameter's reading of `text` where the current value's text is shown, limited
        to the range; the current value when the text holds none. */
    float getValueForText (const juce::String& text) const override;
    /** The layout parameter's reading of `text`, not limited. */
    std::optional<double> readTypedText (const juce::String& text, const juce::String& shown) const override;
    juce::String typedTextTaken() const override;
    juce::StringArray getAllValueStrings() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    //==============================================================================
    /** Message thread: tells every user-interface listener the current value, index -1. */
    void refreshViews();

    /** Whether the published frame still holds these bank values for this live identity (and
        this processor token, when given). Lock-free. */
    bool uiIsCurrent (const BankValues* values, schema::Identity identity, const Token& token) const;

    /** The published node pinned when the same test holds for it; an empty pin otherwise. */
    Domain::Pin pinUiFrame (const BankValues* values, schema::Identity identity, const Token& token) const;

    /** The normalised value a proxy shows: the published cell when its bank is `values`'s line,
        else the proxy's own cell. Lock-free. */
    float uiValue (const BankValues* values, schema::Identity identity, const ScalarValue& ownCell) const;

    /** An editor's write (authority mutex held by the caller): lands in the published cell and
        notifies the host and listeners only while the module is current; dropped otherwise. */
    void setUiValue (const BankValues* values, schema::Identity identity, float normalisedValue,
                     const Token& token);

    /** Under the authority's mutex, message thread. The list is made by the first listener:
        most rows never have one. */
    void addUiListener (juce::AudioProcessorParameter::Listener* l);
    void removeUiListener (juce::AudioProcessorParameter::Listener* l);

    const std::shared_ptr<Lifetime>& getLifetime() const noexcept { return lifetime; }
    int getRow() const noexcept { return row; }
    juce::RangedAudioParameter& getLayoutParameter() const noexcept;

private:
    using UiListeners =
        juce::ListenerList<juce::AudioProcessorParameter::Listener,
                           juce::Array<juce::AudioProcessorParameter::Listener*, juce::DummyCriticalSection>>;

    static bool bankIsCurrent (const Frame& frame, const BankValues* values, schema::Identity identity,
                               const Token& token) noexcept;

    std::shared_ptr<Lifetime> lifetime;
    std::unique_ptr<UiListeners> uiListeners;
    ParameterAuthority& authority;
    const int row;
};

} // namespace qb::rack::runtime
