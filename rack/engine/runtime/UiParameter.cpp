/*
 * Shows one host parameter to a bank's user interface and passes its writes and gestures on.
 * Writes go to the host parameter under the authority's mutex; changes come back as a dirty mark
 * on the view token, and refresh later sends the current value to the listeners. Once detached,
 * the proxy reads its own cell and drops writes, because its source may be gone.
 */
#include "rack/engine/runtime/UiParameter.h"

#include "rack/engine/runtime/Frame.h"
#include "rack/engine/runtime/ViewDelivery.h"

namespace qb::rack::runtime
{
using UiParameter = ParameterAuthority::BankSource::UiParameter;

UiParameter::UiParameter (BankSource& s, int r, HostParameter& hostParameter, const ScalarValue& cell,
                          const BankValues* bankValues, schema::Identity id,
                          juce::RangedAudioParameter& layoutParameter)
    : LayoutMirrorParameter (
          juce::ParameterID (hostParameter.getParameterID(), hostParameter.getVersionHint()),
          hostParameter.getName (1024), attributesOf (hostParameter), layoutParameter)
    , lifetime (hostParameter.getLifetime())
    , source (s)
    , token (s.getToken())
    , row (r)
    , ownCell (cell)
    , values (bankValues)
    , identity (id)
{
    addListener (&gestureListener);
    // Registered before the host listeners, so a change reported at once already finds its token.
    viewToken = source.authority.views->add ([this] { refresh(); });
    Hold hold (source.authority);
    hostParameter.addUiListener (this);
    hostParameter.addListener (this);
}

UiParameter::~UiParameter()
{
    // Unregisters while the tokens and the host's lifetime are still held.
    detach();
    viewToken.reset();
    token.reset();
    lifetime.reset();
}

//==============================================================================
float UiParameter::shownValue() const
{
    auto* h = host();
    if (h == nullptr || detached.load()) // a detached proxy may outlive its source
        return ownCell.getValue();
    if (token != nullptr)
        return source.normalized (row, layout);
    return h->uiValue (values, identity, ownCell);
}

float UiParameter::getValue() const
{
    return shownValue();
}

void UiParameter::setValue (float v)
{
    auto* h = host();
    if (h == nullptr || detached.load())
        return;

    Hold hold (source.authority);
    // Checked again because detach may have run while this thread waited for the mutex.
    if (!gestureCancelled && !detached.load())
        h->setUiValue (values, identity, v, token);
}

void UiParameter::GestureListener::parameterGestureChanged (int, bool starting)
{
    auto& p = owner;
    auto* h = p.host();
    if (h == nullptr || p.detached.load())
        return;

    Hold hold (p.source.authority);
    if (p.detached.load())
        return;
    if (starting)
    {
        p.gestureCancelled = false;
        // gestureOpen is set just when the host gesture was begun, so each end sent to the host
        // has its begin.
        if (h->uiIsCurrent (p.values, p.identity, p.token))
        {
            p.gestureOpen = true;
            h->beginChangeGesture();
        }
    }
    else
    {
        if (p.gestureOpen)
        {
            p.gestureOpen = false;
            h->endChangeGesture();
        }
        p.gestureCancelled = false;
    }
}

// Ends the host gesture now and drops further writes of the drag: setValue ignores them until the
// next gesture start or end clears the flag.
void UiParameter::cancelGesture()
{
    gestureCancelled = true;
    if (auto* h = host())
    {
        Hold hold (source.authority);
        if (gestureOpen)
        {
            gestureOpen = false;
            h->endChangeGesture();
        }
    }
}

void UiParameter::parameterValueChanged (int, float)
{
    if (host() == nullptr || detached.load())
        return;
    // Marked before the update is triggered, so the update finds the token dirty.
    if (auto* t = viewToken.get())
        t->dirty.exchange (true);
    source.authority.views->triggerAsyncUpdate();
}

void UiParameter::refresh()
{
    auto* h = host();
    if (h == nullptr)
        return;

    // Held to the end of the function; an empty pin sends nothing.
    auto pin = h->pinUiFrame (values, identity, token);
    if (!pin)
        return;

    const auto value =
        token != nullptr ? source.normalized (row, layout)
                         : (host() != nullptr ? h->uiValue (values, identity, ownCell) : ownCell.getValue());
    sendValueChangedMessageToListeners (value);
}

void UiParameter::detach()
{
    // The first caller does the work; the destructor's later call returns here.
    if (detached.exchange (true))
        return;

    if (viewToken != nullptr)
        viewToken->alive.exchange (false);

    if (auto* h = host())
    {
        Hold hold (source.authority);
        // Closes a gesture still open, as the host would otherwise get no end for it.
        if (gestureOpen)
        {
            gestureOpen = false;
            h->endChangeGesture();
        }
    }

    // The gesture listener stays registered on this proxy's own list (it ignores a detached
    // proxy): removing it here could wait on that list's lock while the authority's mutex is
    // held, against a gesture on the message thread that holds the list's lock and waits for the
    // mutex.

    if (auto* h = host())
    {
        Hold hold (source.authority);
        h->removeUiListener (this);
        h->removeListener (this);
    }
}

//==============================================================================

} // namespace qb::rack::runtime
