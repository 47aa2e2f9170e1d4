/*
 * Turns host-style normalised writes into the two halves of a cell's word and turns the halves
 * back for readers. A write loads the old word, computes the plain and snapped values and stores
 * both with one store, so a reader never sees halves of different writes. Processing falls back to
 * the base value while the snapped half is unset. makeCells builds a whole bank of cells in one
 * shared block.
 */
#include "rack/engine/runtime/ScalarValue.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace qb::rack::runtime
{
namespace
{

bool approximatelyEqual (float a, float b) noexcept
{
    // Without this branch, an infinite value would make both the difference and the relative bound
    // infinite and so match any finite one.
    if (!std::isfinite (a) || !std::isfinite (b))
        return a == b;
    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min() ||
           diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace

ScalarValue::ScalarValue (const juce::RangedAudioParameter& layoutParameter)
    : layout (&layoutParameter)
    , base (layoutParameter.convertFrom0to1 (layoutParameter.getDefaultValue()))
    , word (makeWord (toBits (base), kUnsetBits))
{
}

std::vector<std::shared_ptr<ScalarValue>>
ScalarValue::makeCells (const std::vector<const juce::RangedAudioParameter*>& layoutParameters)
{
    // One array for the bank instead of one object per cell: the cells are 24 bytes each and a
    // rack has 4177 of them.
    struct Block
    {
        explicit Block (std::size_t n)
            : cells (std::allocator<ScalarValue>().allocate (n))
            , capacity (n)
        {
        }
        ~Block()
        {
            // count covers just the constructed cells, so if building a later one throws, the
            // block still destroys what exists and frees the full capacity.
            std::destroy_n (cells, count);
            std::allocator<ScalarValue>().deallocate (cells, capacity);
        }
        Block (const Block&) = delete;
        Block& operator= (const Block&) = delete;

        ScalarValue* const cells;
        const std::size_t capacity;
        std::size_t count = 0;
    };

    auto block = std::make_shared<Block> (layoutParameters.size());
    std::vector<std::shared_ptr<ScalarValue>> made;
    made.reserve (layoutParameters.size());
    for (const auto* layoutParameter : layoutParameters)
    {
        auto* cell = std::construct_at (block->cells + block->count, *layoutParameter);
        ++block->count;
        // Aliasing pointer: it points at the cell but counts references on the block.
        made.emplace_back (block, cell);
    }
    return made;
}

float ScalarValue::toFloat (std::uint32_t bits) noexcept
{
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

std::uint32_t ScalarValue::toBits (float f) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof (f));
    return bits;
}

bool ScalarValue::acceptsNormalised (float v) noexcept
{
    return std::isfinite (v) && !(v < 0.0f) && !(v > 1.0f);
}

float ScalarValue::normalisePlain (const juce::RangedAudioParameter& source, float plain) noexcept
{
    return source.isBoolean() ? plain : source.convertTo0to1 (plain);
}

// With a linear range 0...10 in steps of 1, plain 3.4 keeps 3.4 in the low half and puts 3 in the
// high half.
std::uint64_t ScalarValue::freshWord (const juce::RangedAudioParameter& source, float plain) noexcept
{
    const auto snapped = source.convertFrom0to1 (normalisePlain (source, plain));
    return makeWord (toBits (plain), toBits (snapped));
}

void ScalarValue::setValue (float v)
{
    if (!acceptsNormalised (v))
        return;
    if (v == 0.0f)
        v = 0.0f; // -0 is taken as 0, so no negative zero reaches the stored session

    const auto plain = layout->isBoolean() ? v : layout->convertFrom0to1 (v);
    auto snapped = layout->convertFrom0to1 (normalisePlain (*layout, plain));

    const auto oldBits = snappedBits (loadWord());
    // Keeps the old bits when only rounding differs, so repeating a write leaves the processing
    // value bit-identical.
    if (oldBits != kUnsetBits && approximatelyEqual (toFloat (oldBits), snapped))
        snapped = toFloat (oldBits);

    storeWord (makeWord (toBits (plain), toBits (snapped)));
}

float ScalarValue::getValue() const
{
    return normalisePlain (*layout, plainValue());
}

float ScalarValue::plainValue() const noexcept
{
    return toFloat (plainBits (loadWord()));
}

float ScalarValue::processingValue() const noexcept
{
    const auto bits = snappedBits (loadWord());
    // Compared as bits because the unset pattern is a NaN, which equals nothing as a float.
    return bits == kUnsetBits ? base : toFloat (bits);
}

ScalarValue::Snapshot ScalarValue::snapshot() const noexcept
{
    const auto w = loadWord();
    const auto s = snappedBits (w);
    return {plainBits (w), s == kUnsetBits ? toBits (base) : s};
}

} // namespace qb::rack::runtime
