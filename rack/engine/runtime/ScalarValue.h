#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qb::rack::runtime
{
/** The value cell of one host scalar inside a parameter frame: a plain cell, not a parameter
    object (the host parameter of the row carries the identifier, name and traits).

    One naturally aligned 64-bit word, always written with one store and read with one load:
    the low half is the plain value (float bits) that the host, editors and the session see;
    the high half is the snapped value that module processing reads, or kUnsetBits when none
    was set yet (readers then use baseValue()). Relaxed ordering suffices: nothing else is
    published through the word.

    Range, steps, default and texts come from a layout parameter of the metadata, which must
    outlive the cell. Cells are shared by frames that leave their bank unchanged; a bank's cells
    are made together in one allocation (makeCells). setValue and the readers are lock- and
    allocation-free and may be called from any thread. */
class ScalarValue final
{
public:
    /** A saved word: both halves as float bits, the base value in place of an unset snap. */
    struct Snapshot
    {
        std::uint32_t plain = 0;
        std::uint32_t snapped = 0;
    };

    static constexpr std::uint32_t kUnsetBits = 0x7FC00000u;

    /** A fresh cell: the layout parameter's default as plain value, no snapped value yet. */
    explicit ScalarValue (const juce::RangedAudioParameter& layoutParameter);

    ScalarValue (const ScalarValue&) = delete;
    ScalarValue& operator= (const ScalarValue&) = delete;

    /** Fresh cells for the given layout parameters, in order, made in one allocation; each
        pointer shares the ownership of the whole block, which lives while any frame holds any
        of its cells. Allocates; never on the audio thread. */
    static std::vector<std::shared_ptr<ScalarValue>>
    makeCells (const std::vector<const juce::RangedAudioParameter*>& layoutParameters);

    //==============================================================================
    /** Normalised write (host-style): ignores NaN, infinities and values outside 0...1
        (-0 passes), snaps through the range and holds the previous snapped value when the new
        one differs only by float rounding. */
    void setValue (float normalisedValue);

    /** The plain half, normalised by the layout parameter unless it is boolean. */
    float getValue() const;

    /** The processing value: the snapped half, or the base value when unset. */
    float processingValue() const noexcept;

    /** The plain value as float. */
    float plainValue() const noexcept;

    /** The layout parameter's default in plain units. */
    float baseValue() const noexcept { return base; }

    /** The whole word, loaded once. */
    std::uint64_t loadWord() const noexcept { return word.load (std::memory_order_relaxed); }

    /** Replaces the whole word with one store. */
    void storeWord (std::uint64_t w) noexcept { word.store (w, std::memory_order_relaxed); }

    /** Stores the plain value v with the snapped value a fresh cell gets for it (no hold). */
    void storePlain (float v) noexcept { storeWord (freshWord (*layout, v)); }

    /** Snapshot of the current word. */
    Snapshot snapshot() const noexcept;

    /** The normalised form of a plain value as this cell reports it. */
    float normalise (float plain) const noexcept { return normalisePlain (*layout, plain); }

    /** The layout parameter that gives the cell its range, default, steps and texts. */
    const juce::RangedAudioParameter& getLayoutParameter() const noexcept { return *layout; }

    //==============================================================================
    /** Word helpers shared with the host parameters, bank sources and commit. */
    static std::uint64_t makeWord (std::uint32_t plainBits, std::uint32_t snappedBits) noexcept
    {
        return (static_cast<std::uint64_t> (snappedBits) << 32) | plainBits;
    }
    static std::uint32_t plainBits (std::uint64_t w) noexcept { return static_cast<std::uint32_t> (w); }
    static std::uint32_t snappedBits (std::uint64_t w) noexcept
    {
        return static_cast<std::uint32_t> (w >> 32);
    }
    static float toFloat (std::uint32_t bits) noexcept;
    static std::uint32_t toBits (float f) noexcept;

    /** The word a fresh cell holds for plain value v: snapped = convertFrom0to1 (v) for a
        boolean, convertFrom0to1 (convertTo0to1 (v)) otherwise. */
    static std::uint64_t freshWord (const juce::RangedAudioParameter& source, float plain) noexcept;

    /** plain for a boolean, convertTo0to1 (plain) otherwise. */
    static float normalisePlain (const juce::RangedAudioParameter& source, float plain) noexcept;

    /** NaN, infinities, negative values (but not -0) and values above 1 are refused. */
    static bool acceptsNormalised (float v) noexcept;

private:
    const juce::RangedAudioParameter* layout;
    const float base;
    alignas (8) std::atomic<std::uint64_t> word;

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
};

} // namespace qb::rack::runtime
