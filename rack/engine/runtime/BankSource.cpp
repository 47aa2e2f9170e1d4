/*
 * Connects one module's processor and editor to the parameter values of its bank, wherever those
 * values currently live. While the published frame still holds this source's bank and processor
 * token, reads go to that frame; once the source is retired they go to frozen terminal words, and
 * failing both to the bank's own values. Those words come from prepareTerminal and must be
 * installed before the retiring frame is published. Editors get proxy parameters, processors get
 * raw readers and realtime listeners, all looked up by row through rowOf. Calls that change shared
 * state take the authority's hold before opening a read section.
 */
#include "rack/engine/runtime/BankSource.h"

#include "foundation/processing/RackModuleProcessor.h"
#include "rack/engine/runtime/DelayUiMerge.h"
#include "rack/engine/runtime/Frame.h"
#include "rack/engine/runtime/HostParameter.h"
#include "rack/engine/runtime/Metadata.h"
#include "rack/engine/runtime/NativeCapture.h"
#include "rack/engine/runtime/UiDelivery.h"
#include "rack/engine/runtime/UiParameter.h"

#include <juce_events/juce_events.h>

namespace qb::rack::runtime
{
using BankSource = ParameterAuthority::BankSource;

//==============================================================================
float BankSource::Reader::loadThunk (const void* context) noexcept
{
    // The context must be the address of a Reader, which is what findRawParameter pairs with this
    // function.
    return static_cast<const Reader*> (context)->load();
}

// Tries the possible homes of a value in order of freshness. Without a processor token the calling
// thread's frame comes first; with one, the published frame does, except during preparation.
float BankSource::Reader::load() const noexcept
{
    const auto& s = *source;
    const auto* threadFrame = ParameterAuthority::readFrame;

    if (s.token == nullptr)
    {
        if (s.matches (threadFrame))
            return threadFrame->scalars[(size_t) row]->processingValue();

        // The frame pointer comes from the section, so the section stays open until the scalar has
        // been read.
        Domain::ReadSection section (s.authority.domain);
        if (auto* published = section.frame(); s.matches (published))
            return published->scalars[(size_t) row]->processingValue();
        return fallback->processingValue();
    }

    // A module prepared against a frame not yet published has to read that frame's values; asking
    // the published frame first could give it the previous ones.
    if (ParameterAuthority::preparing && s.matches (threadFrame))
        return threadFrame->scalars[(size_t) row]->processingValue();

    Domain::ReadSection section (s.authority.domain);
    if (auto* published = section.frame(); s.matches (published))
        return published->scalars[(size_t) row]->processingValue();
    // Asked only after the published frame has failed to match: the terminal words are installed
    // shortly before the retiring frame is published, so they can exist while the source is still
    // current, and then the live value wins.
    if (s.terminalView.load (std::memory_order_acquire) != nullptr)
        return s.terminalSnapped (row);
    if (s.matches (threadFrame))
        return threadFrame->scalars[(size_t) row]->processingValue();
    return fallback->processingValue();
}

//==============================================================================
BankSource::RealtimeBinding::RealtimeBinding (int r, juce::AudioProcessorParameter::Listener* l,
                                              std::shared_ptr<HostParameter::Lifetime> life,
                                              const BankValues* v, schema::Identity id, Token t)
    : row (r)
    , listener (l)
    , lifetime (std::move (life))
    , values (v)
    , identity (id)
    , token (std::move (t))
{
}

BankSource::RealtimeBinding::~RealtimeBinding()
{
    // The shared lifetime can be asked even after the host parameter is gone; a null owner means
    // there is nothing left to unregister from.
    if (auto* host = lifetime->owner.load())
        host->removeListener (this);
}

void BankSource::RealtimeBinding::parameterValueChanged (int, float newValue)
{
    // A change is dropped once this bank and processor are no longer the current ones, so a
    // retired module does not hear its successor's values. The listener gets -1 in place of the
    // host's parameter index.
    if (auto* host = lifetime->owner.load(); host != nullptr && host->uiIsCurrent (values, identity, token))
        listener->parameterValueChanged (-1, newValue);
}

//==============================================================================
/** Owns a source's parameter proxies as a processor no host sees. JUCE lets only a parameter
    attached to a processor begin or end a gesture (a Debug build asserts on every other); the
    proxy forwards its gestures to the row's host parameter itself, and this processor has no
    listener, so the host sees each gesture once. */
class BankSource::ProxyHost final : public qb::processing::ParameterOwnerProcessor
{
public:
    ProxyHost()
        : ParameterOwnerProcessor ("Rozu parameter proxies")
    {
    }
};

//==============================================================================
BankSource::BankSource (ParameterAuthority& a, Frame& frame, schema::Identity id, Token processorToken)
    : authority (a)
    , values (frame.banks[(size_t) bankOf (id)])
    , identity (id)
    , token (std::move (processorToken))
{
}

int BankSource::rowOf (const juce::String& parameterId) const
{
    // Two lookups: the id gives a slot within the module type, and the slot gives the row within
    // this particular bank. An unknown id gives -1, which callers must test before indexing with
    // it.
    const auto& slots = authority.metadata->slotsById[(size_t) identity.type];
    const auto it = slots.find (parameterId);
    if (it == slots.end())
        return -1;
    return authority.bankScalars[(size_t) bankOf (identity)][(size_t) it->second];
}

BankSource::~BankSource()
{
    // Each binding unregisters from its host parameter as it is destroyed, so this comes first,
    // while everything a late callback compares against still exists.
    while (!realtimeBindings.empty())
        realtimeBindings.pop_back();

    if (!proxies.empty())
    {
        // Without a message manager there is no thread to hand the proxies to, so they are deleted
        // here, as on the message thread.
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        if (mm != nullptr && !mm->isThisTheMessageThread())
        {
            // Editors may still hold these; they go quiet now and are deleted where editors live.
            for (auto& entry : proxies)
                if (entry.second != nullptr)
                    entry.second->detach();
            // The map holds plain pointers and deletes nothing; the proxies belong to the
            // ProxyHost, which goes after it.
            proxies.clear();
            // callAsync needs a copyable callable, and a unique_ptr is not copyable, hence the
            // shared wrapper. The lambda also keeps the bank's values alive, since each proxy was
            // built with a reference into them.
            auto holder = std::make_shared<std::unique_ptr<ProxyHost>> (std::move (proxyHost));
            juce::MessageManager::callAsync ([holder, keep = values]() mutable { holder->reset(); });
        }
        else
        {
            proxies.clear();
            proxyHost.reset();
        }
    }

    // The view is cleared before the bank it points into is freed.
    terminalView.store (nullptr);
    terminalBank.reset();
}

//==============================================================================
bool BankSource::matches (const Frame* f) const noexcept
{
    if (f == nullptr)
        return false;
    const auto b = (size_t) bankOf (identity);
    const auto& bank = f->banks[b];
    // The bank token tells whether the frame still carries the same set of values, even if the
    // bank's index is unchanged.
    if (bank == nullptr || bank->token != values->token)
        return false;
    if (token == nullptr)
        return true;
    // A processor's source must also be that of the live module: if the bank is kept but its
    // processor is replaced, the bank tokens agree, the processor tokens differ, and the old
    // source stops matching.
    return f->isLive (identity) && f->processorTokens[b] == token;
}

float BankSource::processingAt (const Frame& f, int row) const noexcept
{
    return f.scalars[(size_t) row]->processingValue();
}

float BankSource::terminalSnapped (int row) const noexcept
{
    // Requires installed terminal words, which load checks before calling. The words are indexed
    // by slot within the bank, not by row.
    const auto* terminal = terminalView.load (std::memory_order_acquire);
    const auto slot = (size_t) authority.bindings[(size_t) row].slot;
    return ScalarValue::toFloat (ScalarValue::snappedBits ((*terminal)[slot]));
}

void BankSource::projectTimeline (schema::SessionState& session, const Frame* f) const
{
    // Overwrites this bank's rows in the session with the source's own values: published ones
    // while current, else the frozen ones, else those of the bank itself. With neither a terminal
    // nor a token the session's rows stay as they were.
    Domain::ReadSection section (authority.domain);
    const auto* p = section.frame();
    const bool current = matches (p);
    // A session taken from the published frame already has these values.
    if (f == p && current)
        return;

    const auto* terminal = terminalView.load (std::memory_order_acquire);
    const auto& rows = authority.bankScalars[(size_t) bankOf (identity)];
    // The last row is the power switch and is left out: 5 rows give slots 0 to 3. Writing s + 1 on
    // the left also keeps an empty list from wrapping round to a huge bound.
    for (size_t s = 0; s + 1 < rows.size(); ++s)
    {
        const auto i = (size_t) rows[s];
        const auto slot = (size_t) authority.bindings[i].slot;
        if (current)
            session.scalarBits[i] = ScalarValue::plainBits (p->scalars[i]->loadWord());
        else if (terminal != nullptr)
            session.scalarBits[i] = ScalarValue::plainBits ((*terminal)[slot]);
        else if (token != nullptr)
            session.scalarBits[i] = ScalarValue::plainBits (values->values[slot]->loadWord());
    }
}

float BankSource::normalized (int row, const juce::RangedAudioParameter& layout) const
{
    // Follows the order of load, but yields the 0 to 1 value that a parameter reports.
    if (ParameterAuthority::preparing && matches (ParameterAuthority::readFrame))
        return ParameterAuthority::readFrame->scalars[(size_t) row]->getValue();

    Domain::ReadSection section (authority.domain);
    if (auto* p = section.frame(); matches (p))
        return p->scalars[(size_t) row]->getValue();

    const auto slot = (size_t) authority.bindings[(size_t) row].slot;
    // Terminal words hold plain values, so they are normalised through the layout here, while the
    // live scalars do that themselves.
    if (const auto* terminal = terminalView.load (std::memory_order_acquire))
        return ScalarValue::normalisePlain (
            layout, ScalarValue::toFloat (ScalarValue::plainBits ((*terminal)[slot])));
    return values->values[slot]->getValue();
}

//==============================================================================
ParameterAuthority::BankSource::ComparisonMemory& BankSource::comparisonMemory()
{
    // The memory belongs to the authority and is kept per bank, so a later source for the same
    // bank gets the same one.
    return authority.memories[(size_t) bankOf (identity)];
}

juce::ValueTree BankSource::copyUiState() const
{
    // A ValueTree is a shared handle: returning the stored one would let the caller see and make
    // changes outside this mutex.
    std::lock_guard<std::mutex> lock (values->ui->mutex);
    return cloneTree (values->ui->tree);
}

void BankSource::storeUiState (const juce::ValueTree& ui)
{
    using T = schema::ModuleType;
    if (identity.type != T::Eq && identity.type != T::Attack && identity.type != T::Delay)
        return;
    if (!ui.hasType ("UI"))
        return;

    // Locks are taken in the order hold, read section, UI mutex.
    Hold hold (authority);
    Domain::ReadSection section (authority.domain);
    const auto* p = section.frame();
    const auto b = (size_t) bankOf (identity);
    // A late write from an editor whose bank has been replaced, or whose module is no longer live,
    // is dropped here instead of reaching the module now in its place.
    if (p == nullptr || p->banks[b] == nullptr || p->banks[b]->ui != values->ui || !p->isLive (identity))
        return;

    auto& stored = *values->ui;
    std::lock_guard<std::mutex> lock (stored.mutex);
    if (identity.type == T::Delay)
    {
        juce::ValueTree merged;
        if (!mergeDelayUiState (stored.tree, ui, merged))
            return;
        // The delivery is requested before anything is stored, so a refused request leaves both
        // the tree and its revision unchanged.
        if (!authority.uiDelivery->request (identity))
            return;
        stored.tree = merged;
        ++authority.uiRevisions[b];
    }
    else
    {
        // Stored as a copy, so later changes to the caller's tree do not reach it.
        stored.tree = cloneTree (ui);
    }
}

void BankSource::addRealtimeListener (const juce::String& parameterId,
                                      juce::AudioProcessorParameter::Listener* listener)
{
    if (listener == nullptr)
        return;
    const auto row = rowOf (parameterId);
    if (row < 0)
        return;

    Hold hold (authority);
    // Registering the same pair twice has no further effect: the listener hears each change once,
    // and one removal is enough.
    for (const auto& binding : realtimeBindings)
        if (binding->row == row && binding->listener == listener)
            return;

    if (auto* host = authority.hostParameters[(size_t) row])
    {
        auto binding = std::make_unique<RealtimeBinding> (row, listener, host->getLifetime(), values.get(),
                                                          identity, token);
        // The host keeps this address; the binding sits on the heap, so it does not move when the
        // vector grows.
        host->addListener (binding.get());
        realtimeBindings.push_back (std::move (binding));
    }
}

void BankSource::removeRealtimeListener (const juce::String& parameterId,
                                         juce::AudioProcessorParameter::Listener* listener)
{
    const auto row = rowOf (parameterId);
    if (row < 0)
        return;

    Hold hold (authority);
    for (auto b = realtimeBindings.begin(); b != realtimeBindings.end(); ++b)
    {
        if ((*b)->row == row && (*b)->listener == listener)
        {
            // Erasing destroys the binding, which unregisters it from the host. At most one can
            // match, and the iterator is invalid from here on, hence the immediate return.
            realtimeBindings.erase (b);
            return;
        }
    }
}

juce::RangedAudioParameter* BankSource::findParameter (const juce::String& parameterId) const
{
    const auto row = rowOf (parameterId);
    if (row < 0)
        return nullptr;

    HostParameter* host = nullptr;
    bool firstProxy = false;
    {
        // First of two holds: an existing proxy is returned at once, otherwise only what the
        // construction needs is noted.
        Hold hold (authority);
        if (const auto existing = proxies.find (row);
            existing != proxies.end() && existing->second != nullptr)
            return existing->second;
        host = authority.hostParameters[(size_t) row];
        if (host == nullptr)
            return nullptr;
        firstProxy = proxyHost == nullptr;
    }

    // Built outside this lookup's hold: the proxy registers on its own listener list, whose
    // lock gestures take before the authority's mutex, so it is never taken the other way round.
    const auto& binding = authority.bindings[(size_t) row];
    auto made = std::make_unique<UiParameter> (const_cast<BankSource&> (*this), row, *host,
                                               *values->values[(size_t) binding.slot], values.get(), identity,
                                               *binding.meta);
    auto madeHost = firstProxy ? std::make_unique<ProxyHost>() : nullptr;
    Hold hold (authority);
    // Another thread may have come first since the first hold; its ProxyHost is then kept and ours
    // discarded.
    if (proxyHost == nullptr)
        proxyHost = std::move (madeHost);
    auto& proxy = proxies[row];
    // The same race for the proxy itself: the first one stored wins, so every caller gets the same
    // pointer for a row. A losing proxy is destroyed on return after the hold is released, because
    // locals go in reverse order of declaration.
    if (proxy == nullptr)
    {
        proxy = made.get();
        proxyHost->addParameter (made.release());
    }
    return proxy;
}

const juce::RangedAudioParameter* BankSource::describeParameter (const juce::String& parameterId) const
{
    const auto row = rowOf (parameterId);
    if (row < 0)
        return nullptr;
    Hold hold (authority);
    // Gives the row's layout, not the host parameter, and only where a host parameter is
    // registered for the row.
    return authority.hostParameters[(size_t) row] != nullptr ? authority.bindings[(size_t) row].meta
                                                             : nullptr;
}

qb::parameters::RawParameterRead BankSource::findRawParameter (const juce::String& parameterId) const
{
    const auto row = rowOf (parameterId);
    if (row < 0)
        return {};

    // Most banks of a frame never get a processor: their readers are made for the first one that
    // asks, all at once, and never change after, so the addresses handed out stay valid.
    Hold hold (authority);
    if (rawReaders.empty())
    {
        const auto& rows = authority.bankScalars[(size_t) bankOf (identity)];
        rawReaders.reserve (rows.size() - 1);
        for (size_t s = 0; s + 1 < rows.size(); ++s) // the power switch, last, has none
            rawReaders.push_back (Reader{this, rows[s], values->values[s].get()});
    }
    // Readers were made in slot order, so slot 3 finds the reader built from the fourth row and
    // the fourth bank value.
    return {&rawReaders[(size_t) authority.bindings[(size_t) row].slot], &Reader::loadThunk};
}

juce::ValueTree BankSource::copyState() const
{
    Domain::ReadSection section (authority.domain);
    const auto* p = section.frame();
    if (p == nullptr)
        return juce::ValueTree ("PARAMETERS");

    // A failed capture gives an empty tree, which every restore refuses.
    try
    {
        schema::SessionState state;
        // A retired source starts from a default session and fills in its own bank alone, which is
        // enough because the capture is made for this one identity.
        if (token == nullptr || matches (p))
            state = p->snapshot();
        else
            projectTimeline (state, nullptr);

        return nativeStateForCapture (state, identity, authority.descriptors);
    }
    catch (...)
    {
        return juce::ValueTree ("PARAMETERS");
    }
}

bool BankSource::restoreState (const juce::ValueTree& nativeTree)
{
    Hold hold (authority);
    Domain::ReadSection section (authority.domain);
    const auto* p = section.frame();
    // The live check is not redundant: for a source without a processor token, matches compares
    // the bank token only.
    if (p == nullptr || !p->isLive (identity) || !matches (p))
        return false;
    return authority.restoreNativeBank (identity, nativeTree);
}

//==============================================================================
BankSource::TerminalBank
BankSource::prepareTerminal (const schema::SessionState& before,
                             const std::array<ScalarValue::Snapshot, kScalarCount>& snapshots) const
{
    // Freezes the bank as it stood in `before`, one word per slot in slot order, so that a slot
    // can index the result directly.
    TerminalBank terminal;
    const auto& rows = authority.bankScalars[(size_t) bankOf (identity)];
    terminal.reserve (rows.size());
    for (size_t s = 0; s + 1 < rows.size(); ++s)
    {
        const auto i = (size_t) rows[s];
        const auto& snap = snapshots[i];
        // Bits are compared, not floats. If `before` has 0.5 and the snapshot still reads 0.5, its
        // snapped value is reused; if the snapshot has moved on to 0.7, that snapped value belongs
        // to 0.7 and the word is rebuilt from 0.5.
        if (snap.plain == before.scalarBits[i])
        {
            terminal.push_back (ScalarValue::makeWord (snap.plain, snap.snapped));
            continue;
        }

        const auto& layout = *authority.bindings[i].meta;
        auto word = ScalarValue::freshWord (layout, ScalarValue::toFloat (before.scalarBits[i]));
        // A rebuilt word may have no snapped value yet; the layout's default takes its place so
        // that terminalSnapped does not return the unset marker as a number, while the plain half
        // is kept.
        if (ScalarValue::snappedBits (word) == ScalarValue::kUnsetBits)
            word = ScalarValue::makeWord (
                ScalarValue::plainBits (word),
                ScalarValue::toBits (layout.convertFrom0to1 (layout.getDefaultValue())));
        terminal.push_back (word);
    }
    return terminal;
}

void BankSource::installTerminal (std::unique_ptr<TerminalBank> terminal) noexcept
{
    // Set before the frame that retires this source is published, so a reader that no longer
    // finds the source current always finds the frozen words. A source is retired only once.
    terminalView.store (terminal.get(), std::memory_order_release);
    // Moving the unique_ptr does not move the bank, so the view stored above remains valid; this
    // member keeps the words alive until the source is destroyed.
    terminalBank = std::move (terminal);
}

std::size_t BankSource::proxyCount() const
{
    Hold hold (authority);
    std::size_t made = 0;
    for (const auto& entry : proxies)
        if (entry.second != nullptr)
            ++made;
    return made;
}

void BankSource::cancelGestures()
{
    // Proxies with no gesture open are passed over, so this does nothing for a source whose
    // controls are idle.
    for (auto& entry : proxies)
        if (entry.second != nullptr && entry.second->isGestureOpen())
            entry.second->cancelGesture();
}

} // namespace qb::rack::runtime
