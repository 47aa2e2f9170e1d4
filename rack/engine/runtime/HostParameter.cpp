/*
 * Reads and writes one row's cell in whichever frame is published at that moment, so the object
 * the host holds stays the same while frames are swapped beneath it. A read section on the
 * authority's domain is opened first, and the frame pointer is used only inside it or through a
 * pin. Range, steps, default and texts come from the row's layout parameter. The user-interface
 * calls also compare tokens, so an editor opened on a replaced module cannot write into its
 * successor.
 */
#include "rack/engine/runtime/HostParameter.h"

#include "rack/engine/runtime/Frame.h"
#include "rack/engine/runtime/Metadata.h"

#include <algorithm>

namespace qb::rack::runtime
{
// The base class reads its identifier, name and attributes through `a`, because the member
// `authority` is not yet bound at that point. `lifetime` uses the aliasing constructor: it points
// at this row's slot but shares ownership of the whole array, so one held lifetime keeps all the
// slots allocated.
ParameterAuthority::HostParameter::HostParameter (ParameterAuthority& a, int r,
                                                  const std::shared_ptr<Lifetimes>& lifetimes)
    : juce::RangedAudioParameter (
          juce::ParameterID (a.descriptors[(size_t) r].hostId, a.descriptors[(size_t) r].generation),
          a.metadata->hostNames[(size_t) r], a.metadata->hostAttributes[(size_t) r])
    , lifetime (lifetimes, &(*lifetimes)[(size_t) r])
    , authority (a)
    , row (r)
{
    lifetime->owner.store (this);
}

ParameterAuthority::HostParameter::~HostParameter()
{
    // The destructor body runs before the members and the base are torn down, so the slot is null
    // by the time `uiListeners` goes. The slot itself stays readable for other holders of the
    // lifetime.
    lifetime->owner.store (nullptr);
}

//==============================================================================
void ParameterAuthority::HostParameter::setValue (float v)
{
    if (!ScalarValue::acceptsNormalised (v))
        return;

    Domain::ReadSection section (authority.domain);
    if (auto* frame = section.frame())
    {
        authority.valuesChanged.exchange (true);
        frame->scalars[(size_t) row]->setValue (v);
    }
}

float ParameterAuthority::HostParameter::getValue() const
{
    Domain::ReadSection section (authority.domain);
    if (auto* frame = section.frame())
        return frame->scalars[(size_t) row]->getValue();
    // Reached when no frame is published; the row then reads as its layout default, not as zero.
    return getLayoutParameter().getDefaultValue();
}

juce::String ParameterAuthority::HostParameter::getCurrentValueAsText() const
{
    // getValue opens and closes its own read section, so the string is formatted after the section
    // has ended.
    return getLayoutParameter().getText (getValue(), 1024);
}

juce::RangedAudioParameter& ParameterAuthority::HostParameter::getLayoutParameter() const noexcept
{
    // The binding only borrows this object: the metadata owns it, and all racks alive share it.
    // Use it for range and text, not to hold a value.
    return *authority.bindings[(size_t) row].meta;
}

void ParameterAuthority::HostParameter::addUiListener (juce::AudioProcessorParameter::Listener* l)
{
    if (uiListeners == nullptr)
        uiListeners = std::make_unique<UiListeners>();
    uiListeners->add (l);
}

void ParameterAuthority::HostParameter::removeUiListener (juce::AudioProcessorParameter::Listener* l)
{
    // A removal before the first addUiListener finds no list and does nothing.
    if (uiListeners != nullptr)
        uiListeners->remove (l);
}

float ParameterAuthority::HostParameter::getDefaultValue() const
{
    return getLayoutParameter().getDefaultValue();
}
int ParameterAuthority::HostParameter::getNumSteps() const
{
    return getLayoutParameter().getNumSteps();
}
bool ParameterAuthority::HostParameter::isDiscrete() const
{
    return getLayoutParameter().isDiscrete();
}
bool ParameterAuthority::HostParameter::isBoolean() const
{
    return getLayoutParameter().isBoolean();
}

juce::String ParameterAuthority::HostParameter::getText (float normalisedValue, int maximumLength) const
{
    return getLayoutParameter().getText (normalisedValue, maximumLength);
}

float ParameterAuthority::HostParameter::getValueForText (const juce::String& text) const
{
    return qb::parameters::normalisedForTypedText (getLayoutParameter(), text, getValue());
}

std::optional<double> ParameterAuthority::HostParameter::readTypedText (const juce::String& text,
                                                                        const juce::String& shown) const
{
    return qb::parameters::typedValueOf (getLayoutParameter(), text, shown);
}

juce::String ParameterAuthority::HostParameter::typedTextTaken() const
{
    return qb::parameters::typedTextTaken (getLayoutParameter());
}

juce::StringArray ParameterAuthority::HostParameter::getAllValueStrings() const
{
    return getLayoutParameter().getAllValueStrings();
}

const juce::NormalisableRange<float>& ParameterAuthority::HostParameter::getNormalisableRange() const
{
    return getLayoutParameter().getNormalisableRange();
}

//==============================================================================
// GCC 12 takes the iterator that JUCE's ListenerList links into the list for the length of a
// call (and unlinks in its destructor) for a dangling pointer once the call is inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
void ParameterAuthority::HostParameter::refreshViews()
{
    if (uiListeners == nullptr || uiListeners->isEmpty())
        return;
    // The value is read again for each listener, so a host write during the loop reaches the later
    // ones.
    uiListeners->call ([this] (juce::AudioProcessorParameter::Listener& l)
                       { l.parameterValueChanged (-1, getValue()); });
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Tokens are compared by pointer, as they all hold the number 0. A rebuilt bank gets a new token
// and fails here, while a bank copied by build to refresh a few cells keeps its token and still
// passes.
bool ParameterAuthority::HostParameter::bankIsCurrent (const Frame& frame, const BankValues* values,
                                                       schema::Identity identity, const Token& token) noexcept
{
    // The identity must be checked before bankOf, whose result is used as an array index.
    if (values == nullptr || !schema::validIdentity (identity))
        return false;
    const auto b = (size_t) bankOf (identity);
    const auto& bank = frame.banks[b];
    if (bank == nullptr || bank->token != values->token)
        return false;
    if (!frame.isLive (identity))
        return false;
    // A null token means the caller is not tied to one processor, so matching bank values on a
    // live module are enough.
    return token == nullptr || frame.processorTokens[b] == token;
}

// The answer holds only for the moment of the call, since another frame may be published once the
// section closes. Code that goes on to use the frame needs pinUiFrame.
bool ParameterAuthority::HostParameter::uiIsCurrent (const BankValues* values, schema::Identity identity,
                                                     const Token& token) const
{
    Domain::ReadSection section (authority.domain);
    auto* frame = section.frame();
    return frame != nullptr && bankIsCurrent (*frame, values, identity, token);
}

// The pin is taken inside the section, but the test runs on the pinned frame after the section has
// closed. Test and later use thus concern the same frame, even if a newer one is published in
// between. On failure the local pin is dropped on return.
ParameterAuthority::Domain::Pin ParameterAuthority::HostParameter::pinUiFrame (const BankValues* values,
                                                                               schema::Identity identity,
                                                                               const Token& token) const
{
    Domain::Pin pin;
    {
        Domain::ReadSection section (authority.domain);
        pin = section.pin();
    }
    if (pin && bankIsCurrent (*pin.frame(), values, identity, token))
        return pin;
    return {};
}

// Looser than bankIsCurrent: neither liveness nor a processor token is asked for, only the same
// bank token. After a refresh the published cell may be a different object from `ownCell`, and the
// published one is the one read.
float ParameterAuthority::HostParameter::uiValue (const BankValues* values, schema::Identity identity,
                                                  const ScalarValue& ownCell) const
{
    Domain::ReadSection section (authority.domain);
    if (auto* frame = section.frame();
        frame != nullptr && values != nullptr && schema::validIdentity (identity))
        if (const auto& bank = frame->banks[(size_t) bankOf (identity)];
            bank != nullptr && bank->token == values->token)
            return frame->scalars[(size_t) row]->getValue();
    return ownCell.getValue();
}

void ParameterAuthority::HostParameter::setUiValue (const BankValues* values, schema::Identity identity,
                                                    float v, const Token& token)
{
    if (!ScalarValue::acceptsNormalised (v))
        return;

    // The section stays open to the end of the method, so the frame that passed the test is the
    // one written to.
    Domain::ReadSection section (authority.domain);
    auto* frame = section.frame();
    if (frame == nullptr || !bankIsCurrent (*frame, values, identity, token))
        return;

    authority.valuesChanged.exchange (true);
    frame->scalars[(size_t) row]->setValue (v);
    // The cell is already written, so only the message is sent; setValueNotifyingHost would go
    // through setValue a second time. Listeners are called from here, with the read section still
    // open.
    sendValueChangedMessageToListeners (v);
}

} // namespace qb::rack::runtime
