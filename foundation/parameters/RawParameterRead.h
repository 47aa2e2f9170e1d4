#pragma once

#include <atomic>

namespace qb::parameters
{
/** A lock-free reader of one parameter's current plain value, for the audio thread.

    A plain pair copied by value: `read (context)` returns the value in the parameter's own
    units. The source that hands it out owns the context and outlives the reader. Calling it
    takes no lock, allocates nothing and throws nothing. */
struct RawParameterRead
{
    using ReadFunction = float (*) (const void* context);

    /** Handed back to `read` unchanged; owned by the source. */
    const void* context = nullptr;
    /** Returns the current plain value; null in the empty reader. */
    ReadFunction read = nullptr;

    /** The empty reader. */
    constexpr RawParameterRead() noexcept = default;

    constexpr RawParameterRead (const void* readContext, ReadFunction readFunction) noexcept
        : context (readContext)
        , read (readFunction)
    {
    }

    /** A reader over an atomic float, such as a value tree state's raw parameter value, so a
        processor on its own layout reads parameters the same way as on a source.
        A null pointer gives the empty reader. */
    RawParameterRead (const std::atomic<float>* value) noexcept
        : context (value)
        , read (value != nullptr ? &loadAtomic : nullptr)
    {
    }

    /** True when both fields are set; only a complete reader may be called. */
    constexpr bool isComplete() const noexcept { return context != nullptr && read != nullptr; }

    /** The current plain value. Precondition: isComplete(). */
    float operator()() const noexcept { return read (context); }

private:
    static float loadAtomic (const void* value) noexcept
    {
        return static_cast<const std::atomic<float>*> (value)->load (std::memory_order_relaxed);
    }
};

/** Stores the reader's current value in `field`, converted to the field's type (a choice or an
    integer field truncates); an empty reader leaves the field as it was. Audio thread. */
template<typename T>
void readInto (const RawParameterRead& read, T& field) noexcept
{
    if (read.isComplete())
        field = static_cast<T> (read());
}

} // namespace qb::parameters
