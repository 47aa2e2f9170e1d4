/*
 * Turns a published frame back into a plain session that can be kept or compared. The capture
 * starts from a copy of the frame's state, then overwrites focus, scalar words and UI lists with
 * current values before the payload adjusts the result. The frame itself is not modified.
 */
#include "rack/engine/runtime/Frame.h"

#include "rack/engine/runtime/BankSource.h"

#include <algorithm>

namespace qb::rack::runtime
{
ParameterAuthority::Frame::~Frame() = default;

bool ParameterAuthority::Frame::isLive (schema::Identity identity) const noexcept
{
    return std::find (state.live.begin(), state.live.end(), identity) != state.live.end();
}

schema::SessionState
ParameterAuthority::Frame::snapshot (ScalarFlags* changed,
                                     std::array<ScalarValue::Snapshot, kScalarCount>* snapshots) const
{
    auto session = state;

    // Any value outside the bank range, such as the initial -1, gives an empty focus.
    const auto bank = focusedBank.load();
    session.focus =
        bank >= 0 && bank < kBankCount ? schema::identityKey (identityOfBank (bank)) : juce::String();

    for (size_t i = 0; i < (size_t) kScalarCount; ++i)
    {
        // Both halves come from this one load, so a concurrent write cannot pair a plain value
        // with another write's snapped value.
        const auto word = scalars[i]->loadWord();
        session.scalarBits[i] = ScalarValue::plainBits (word);
        if (snapshots != nullptr)
        {
            // While no snapped value is set, the bits of baseValue() stand in, so the marker never
            // reaches the caller.
            const auto snapped = ScalarValue::snappedBits (word);
            (*snapshots)[i] = {
                ScalarValue::plainBits (word),
                snapped == ScalarValue::kUnsetBits ? ScalarValue::toBits (scalars[i]->baseValue()) : snapped};
        }
    }

    // The copied lists are emptied first, otherwise the entries appended below would duplicate
    // them.
    session.eqUi.clear();
    session.attackUi.clear();
    session.delayUi.clear();
    for (const auto& identity : session.used)
    {
        std::vector<schema::IdentityUi>* list = nullptr;
        switch (identity.type)
        {
            case schema::ModuleType::Eq:
                list = &session.eqUi;
                break;
            case schema::ModuleType::Attack:
                list = &session.attackUi;
                break;
            case schema::ModuleType::Delay:
                list = &session.delayUi;
                break;
            case schema::ModuleType::Comp:
            case schema::ModuleType::DeEss:
            case schema::ModuleType::Gate:
            case schema::ModuleType::Limit:
            case schema::ModuleType::Color:
            case schema::ModuleType::Image:
            default: // the kinds without a typed UI tree, and values outside the enumeration
                break;
        }
        // Validity is tested before bankOf() is used as an index. The bank and its ui must exist
        // for identities that pass.
        if (list == nullptr || !schema::validIdentity (identity))
            continue;

        auto& ui = *banks[(size_t) bankOf (identity)]->ui;
        // Held for one bank at a time, so the deep clone cannot overlap a replacement of that
        // tree.
        std::lock_guard<std::mutex> lock (ui.mutex);
        if (ui.tree.isValid())
            list->push_back ({identity, cloneTree (ui.tree)});
    }

    // Kept from before the adjustment to find the words it changes; without a payload every flag
    // is false. The snapshots filled above also hold the unadjusted words.
    const auto kept = session.scalarBits;
    if (payload != nullptr)
        payload->adjustCapturedState (session);

    if (changed != nullptr)
        for (size_t i = 0; i < (size_t) kScalarCount; ++i)
            (*changed)[i] = session.scalarBits[i] != kept[i];

    return session;
}

} // namespace qb::rack::runtime
