#pragma once

#include "rack/engine/runtime/ParameterAuthority.h"

#include <juce_data_structures/juce_data_structures.h>

namespace qb::rack::runtime
{
/** A bank's user-interface tree (type "UI", invalid when none); read and replaced only under
    its own mutex. Shared by the frames that share the bank. */
struct ParameterAuthority::UiValue
{
    std::mutex mutex;
    juce::ValueTree tree;
};

/** One bank's values, shared between frames while the bank is unchanged. Copying copies the
    three shared pointers: same token, same scalars, same UI value. */
struct ParameterAuthority::BankValues
{
    Token token;
    std::vector<std::shared_ptr<ScalarValue>> values; // bankScalars order, power switch last
    std::shared_ptr<UiValue> ui;
};

/** The immutable published picture of the session. Once published only the scalar words,
    focusedBank, uiDelivered (under the authority's mutex), the UI trees (under their mutex) and
    the payload's own state change. */
class ParameterAuthority::Frame
{
public:
    /** The audio plan attached by the staging callback. */
    class Payload
    {
    public:
        virtual ~Payload() = default;
        /** Writes into a captured session the values running processors really use. */
        virtual void adjustCapturedState (schema::SessionState& state) = 0;
        virtual void beginExternalRecall (const BankFlags& banks) = 0;
        virtual void endExternalRecall (const BankFlags& banks) = 0;
        /** Message thread, without the authority's mutex. */
        virtual void syncUiFromSource (schema::Identity identity) = 0;
    };

    Frame() = default;
    ~Frame();

    Frame (const Frame&) = delete;
    Frame& operator= (const Frame&) = delete;

    /** The current session as this frame gives it: focus from focusedBank, words from the
        scalars (each read once), UI trees of used EQ/Attack/Delay banks deep-copied, then the
        payload's adjustment. `changed` marks words the adjustment changed; `snapshots` receives
        every word. Allocates; never on the audio thread. */
    schema::SessionState
    snapshot (ScalarFlags* changed = nullptr,
              std::array<ScalarValue::Snapshot, kScalarCount>* snapshots = nullptr) const;

    /** Whether an identity is in state.live. */
    bool isLive (schema::Identity identity) const noexcept;

    //==============================================================================
    schema::SessionState state;
    std::array<std::shared_ptr<BankValues>, kBankCount> banks;
    std::shared_ptr<ScalarValue> bypass;
    std::array<ScalarValue*, kScalarCount> scalars{};
    std::array<std::shared_ptr<BankSource>, kBankCount> sources;
    std::array<Token, kBankCount> processorTokens;
    std::array<std::shared_ptr<BankSource>, kBankCount> processorSources;
    std::array<std::uint64_t, kBankCount> uiDelivered{};
    BankFlags uiRevisionBump{};
    std::atomic<std::int32_t> focusedBank{-1};
    std::unique_ptr<Payload> payload;
};

} // namespace qb::rack::runtime
