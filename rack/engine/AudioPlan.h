#pragma once

#include "rack/engine/RackV3Processor.h"

namespace qb::rack
{
/** The live chain as the audio thread plays it: one entry per live identity in chain order,
    each holding its running module. Built by the staging callback for one frame (off the audio
    thread), owned by that frame and destroyed with it. */
class RackV3Processor::AudioPlan final : public runtime::ParameterAuthority::Frame::Payload
{
public:
    struct Entry
    {
        Identity identity;
        std::shared_ptr<Instance> instance;
        runtime::ScalarValue* power = nullptr;
        bool isNew = false; // creation bracket still open
        double tailSeconds = 0.0;
        runtime::ScalarValue* bypass = nullptr; // the module's own "bypass", or null
    };

    AudioPlan (runtime::ParameterAuthority& authority, Frame& frame,
               const schema::DescriptorTable& descriptors);

    /** Closes the creation brackets still open, then releases the entries. */
    ~AudioPlan() override;

    /** Same instances in the same order with equal powers among the entries that are not silent
        (power off and fully faded). Audio thread: no allocation, no lock. */
    bool sameAudibleChain (const AudioPlan& other) const noexcept;

    /** Writes what running Delay processors really use into a captured session. Throws
        std::logic_error "Invalid native capture adjustment" when that cannot be projected. */
    void adjustCapturedState (schema::SessionState& state) override;
    void beginExternalRecall (const BankFlags& banks) override;
    void endExternalRecall (const BankFlags& banks) override;
    void syncUiFromSource (Identity identity) override;

    /** A switch value as the rack reads it (boolean stored value, otherwise normalised). */
    static float normalised (const runtime::ScalarValue* value) noexcept
    {
        return value != nullptr ? value->getValue() : 0.0f;
    }
    static bool isOn (const runtime::ScalarValue* value) noexcept { return normalised (value) >= 0.5f; }

    std::vector<Entry> entries;
    runtime::ParameterAuthority* authority = nullptr;
    Frame* frame = nullptr;
    const schema::DescriptorTable* descriptors = nullptr;
};

} // namespace qb::rack
