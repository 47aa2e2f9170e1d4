/*
 * Owns the published frame and the steps that replace it. build turns a session into a new frame
 * and may share banks with the previous one, so that their cells live on across the swap; the
 * constructor publishes the first frame from the factory session. snapshot and save read through a
 * read section without taking the mutex, while construction, registration and collection run under
 * a Hold. Host parameters are created here but handed to the processor, leaving only raw pointers
 * behind.
 */
#include "rack/engine/runtime/ParameterAuthority.h"

#include "rack/engine/runtime/BankSource.h"
#include "rack/engine/runtime/Frame.h"
#include "rack/engine/runtime/HostParameter.h"
#include "rack/engine/runtime/Metadata.h"
#include "rack/engine/runtime/UiDelivery.h"
#include "rack/engine/runtime/ViewDelivery.h"
#include "rack/engine/schema/DescriptorTable.h"
#include "rack/engine/schema/SessionXmlCodec.h"

#include <stdexcept>

namespace qb::rack::runtime
{
//==============================================================================
ParameterAuthority::Hold::Hold (const ParameterAuthority& a)
    : authority (a)
{
    authority.mutex.lock();
    // Read after locking and before this hold's own increment, so it tells whether the count was
    // already above zero.
    wasBusy = authority.busy > 0;
    ++authority.busy;
}

ParameterAuthority::Hold::~Hold()
{
    // The count is lowered while the mutex is still held, so the next holder does not see this one
    // counted.
    --authority.busy;
    authority.mutex.unlock();
}

//==============================================================================
ParameterAuthority::ParameterAuthority()
    : metadata (Metadata::shared())
    , descriptors (metadata->descriptors)
    , bindings (metadata->bindings)
    , bankScalars (metadata->bankScalars)
    , indexById (metadata->indexById)
{
    if (metadata->factoryStatus != 0)
        throw std::logic_error ("Rozu factory state");

    views = std::make_unique<ViewDelivery> (*this);
    uiDelivery = std::make_shared<UiDelivery> (*this);
    // The shared pointer exists only after make_shared returns, so `self` cannot be set inside the
    // UiDelivery constructor.
    uiDelivery->self = uiDelivery;

    Hold hold (*this);
    // With no previous frame, each bank, its token and its source are made new.
    domain.publish (build (metadata->factorySession, nullptr, nullptr, false, nullptr));
}

ParameterAuthority::~ParameterAuthority()
{
    // Delivery is stopped before the domain closes, while the frames it may refer to are still
    // there. The reset below drops just this object's share, so shutdown has to be an explicit
    // call. The pending update is cancelled before `views` is destroyed, so it cannot arrive at a
    // dead object.
    shutdownUiDelivery();
    domain.close();
    uiDelivery.reset();
    if (views != nullptr)
        views->cancelPendingUpdate();
    views.reset();
}

void ParameterAuthority::shutdownUiDelivery()
{
    // The destructor calls this again after an earlier call, so UiDelivery::shutdown has to
    // tolerate being repeated.
    if (uiDelivery != nullptr)
        uiDelivery->shutdown();
}

//==============================================================================
void ParameterAuthority::registerParameters (juce::AudioProcessor& p)
{
    Hold hold (*this);
    if (registered)
        throw std::logic_error ("Rozu parameters already registered");

    const auto lifetimes = std::make_shared<HostParameter::Lifetimes>();
    for (int i = 0; i < kScalarCount; ++i)
    {
        auto hostParameter = std::make_unique<HostParameter> (*this, i, lifetimes);
        hostParameters[(size_t) i] = hostParameter.get();
        // addParameter takes ownership, so the pointer stored above is valid only while the
        // processor keeps its parameters. Adding in row order keeps the host's parameter order
        // equal to the table's.
        p.addParameter (hostParameter.release());
    }
    processor = &p;
    registered = true;
}

juce::RangedAudioParameter* ParameterAuthority::parameter (const juce::String& hostId) const
{
    const auto it = indexById.find (hostId);
    if (it == indexById.end())
        return nullptr;
    return hostParameters[(size_t) it->second];
}

schema::SessionState ParameterAuthority::snapshot() const
{
    Domain::ReadSection section (domain);
    if (auto* frame = section.frame())
        return frame->snapshot();
    return {};
}

bool ParameterAuthority::save (juce::ValueTree& out) const
{
    schema::SessionState saved;
    return save (out, saved);
}

bool ParameterAuthority::save (juce::ValueTree& out, schema::SessionState& saved) const
{
    // A capture can throw (a Delay adjustment that cannot be projected back): the save fails
    // and `out` stays as it was.
    try
    {
        auto session = snapshot();
        if (schema::encodeV3 (session, descriptors, out) != 0)
            return false;
        // Filled only after encoding succeeded, so a failed save leaves the caller's `saved`
        // untouched.
        saved = std::move (session);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

int ParameterAuthority::collect()
{
    Hold hold (*this);
    return domain.collect();
}

float ParameterAuthority::normalisedAt (int row, float plain) const noexcept
{
    // `row` is not checked and must be a valid table index.
    return ScalarValue::normalisePlain (*bindings[(size_t) row].meta, plain);
}

//==============================================================================
std::unique_ptr<ParameterAuthority::Frame> ParameterAuthority::build (const schema::SessionState& session,
                                                                      const Frame* previous,
                                                                      const BankFlags* reuse, bool keepBypass,
                                                                      const ScalarFlags* refresh)
{
    // A bank marked in `reuse` shares its cells with the previous frame, so a host write through
    // either frame during the swap is seen by both. Its values in `session` are then ignored,
    // except for rows marked in `refresh`, which get new cells. Without a previous frame or
    // without reuse flags, all banks are made from the session.
    auto frame = std::make_unique<Frame>();
    frame->state = session;

    if (previous != nullptr)
    {
        frame->processorTokens = previous->processorTokens;
        frame->processorSources = previous->processorSources;
        frame->uiDelivered = previous->uiDelivered;
    }

    for (int b = 0; b < kBankCount; ++b)
    {
        // Tokens and sources carried over from the previous frame are dropped for modules no
        // longer live. A caller still holding the old processor token then fails bankIsCurrent.
        if (!frame->isLive (identityOfBank (b)))
        {
            frame->processorTokens[(size_t) b].reset();
            frame->processorSources[(size_t) b].reset();
        }
    }

    if (const auto focus = schema::parseIdentityKey (session.focus))
        frame->focusedBank.store (schema::validIdentity (*focus) ? bankOf (*focus) : -1);

    // Copying a ValueTree copies only a reference to shared data. Without the clone, edits to the
    // session's trees would show up in this frame.
    for (auto* list : {&frame->state.eqUi, &frame->state.attackUi, &frame->state.delayUi})
        for (auto& entry : *list)
            entry.ui = cloneTree (entry.ui);

    const auto makeScalar = [this, &session] (int index)
    {
        auto scalar = std::make_shared<ScalarValue> (*bindings[(size_t) index].meta);
        scalar->storePlain (ScalarValue::toFloat (session.scalarBits[(size_t) index]));
        return scalar;
    };
    std::vector<const juce::RangedAudioParameter*> layouts;

    for (int b = 0; b < kBankCount; ++b)
    {
        const auto& rows = bankScalars[(size_t) b];
        const bool shared = previous != nullptr && reuse != nullptr && (*reuse)[(size_t) b];

        if (shared)
        {
            frame->banks[(size_t) b] = previous->banks[(size_t) b];
        }
        else
        {
            auto bank = std::make_shared<BankValues>();
            // A new token marks a new generation of the bank: holders of the old bank values no
            // longer match it. Its address counts, not the 0 it holds.
            bank->token = std::make_shared<std::int32_t> (0);
            bank->ui = std::make_shared<UiValue>();
            layouts.clear();
            for (auto index : rows)
                layouts.push_back (bindings[(size_t) index].meta);
            // The cells follow the order of `rows`, so cell s belongs to table row rows[s] here
            // and in the loops below.
            bank->values = ScalarValue::makeCells (layouts);
            for (size_t s = 0; s < rows.size(); ++s)
                bank->values[s]->storePlain (ScalarValue::toFloat (session.scalarBits[(size_t) rows[s]]));

            const auto identity = identityOfBank (b);
            for (const auto* list : {&session.eqUi, &session.attackUi, &session.delayUi})
                for (const auto& entry : *list)
                    if (schema::validIdentity (entry.identity) && bankOf (entry.identity) == b)
                        bank->ui->tree = cloneTree (entry.ui);

            frame->banks[(size_t) b] = std::move (bank);

            const auto used =
                std::find (session.used.begin(), session.used.end(), identity) != session.used.end();
            // The remainder gives the kind. With nine kinds and Delay at 8, bank 8 qualifies, as
            // would a bank 17, since 17 % 9 is 8. The first frame bumps nothing.
            frame->uiRevisionBump[(size_t) b] =
                previous != nullptr && b % kTypeCount == (int) schema::ModuleType::Delay && used;
        }

        if (shared && refresh != nullptr)
        {
            bool copied = false;
            for (size_t s = 0; s < rows.size(); ++s)
            {
                if (!(*refresh)[(size_t) rows[s]])
                    continue;
                // The previous frame still points at the shared bank, so the bank is copied once
                // before its first cell is replaced. The copy keeps the token and the other cells:
                // refreshing one row gives that row a new cell, and open editors stay current.
                if (!copied)
                {
                    frame->banks[(size_t) b] = std::make_shared<BankValues> (*frame->banks[(size_t) b]);
                    copied = true;
                }
                frame->banks[(size_t) b]->values[s] = makeScalar (rows[s]);
            }
        }

        // These raw pointers are kept alive by the bank the frame holds. They must be taken after
        // the refresh, or they would point at the replaced cells.
        const auto& bank = *frame->banks[(size_t) b];
        for (size_t s = 0; s < rows.size(); ++s)
            frame->scalars[(size_t) rows[s]] = bank.values[s].get();

        if (shared)
            frame->sources[(size_t) b] = previous->sources[(size_t) b];
        else
            frame->sources[(size_t) b] = std::make_shared<BankSource> (*this, *frame, identityOfBank (b));
    }

    // Bypass lies outside the banks, so it needs its own flag. When kept, the cell is shared and
    // its current value wins over the session's.
    if (previous != nullptr && keepBypass)
    {
        frame->bypass = previous->bypass;
    }
    else
    {
        frame->bypass = makeScalar (kBypassIndex);
    }
    frame->scalars[(size_t) kBypassIndex] = frame->bypass.get();
    return frame;
}

// The source and the frame share one new token, which makes bankIsCurrent accept this processor
// and refuse the one before it. `identity` must be valid, as its bank number is used unchecked as
// an index.
std::shared_ptr<ParameterAuthority::BankSource>
ParameterAuthority::createProcessorSource (Frame& frame, schema::Identity identity)
{
    auto token = std::make_shared<std::int32_t> (0);
    auto source = std::make_shared<BankSource> (*this, frame, identity, token);
    const auto b = (size_t) bankOf (identity);
    frame.processorTokens[b] = std::move (token);
    frame.processorSources[b] = source;
    return source;
}

void ParameterAuthority::projectProcessorCapture (const qb::parameters::ExternalParameterSource& source,
                                                  const Frame& frame, schema::SessionState& session) const
{
    // Bank sources are the rack's only source type.
    static_cast<const BankSource&> (source).projectTimeline (session, &frame);
}

// Goes deeper than ValueTree::createCopy: a property holding an array or object would still share
// it after a plain copy, so each value is cloned too. Children are cloned recursively, and an
// invalid tree gives an invalid tree.
juce::ValueTree ParameterAuthority::cloneTree (const juce::ValueTree& tree)
{
    if (!tree.isValid())
        return {};

    juce::ValueTree copy (tree.getType());
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        copy.setProperty (name, tree.getProperty (name).clone(), nullptr);
    }
    for (const auto& child : tree)
        copy.appendChild (cloneTree (child), nullptr);
    return copy;
}

} // namespace qb::rack::runtime
