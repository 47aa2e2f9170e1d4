#pragma once

#include "modules/eq/BandSoloEngine.h"
#include "modules/eq/DynamicsEngine.h"
#include "modules/eq/EqGraph.h"

#include <atomic>
#include <vector>

namespace qb
{
/** The EQ's complete DSP core: main band graph, reference graph (the same EQ without the
    auditioned band), dynamic-EQ engine and band-solo filter, with three listening modes switched
    by 8 ms equal-power crossfades: global delta (output minus input), one-band audition (the EQ
    minus the EQ without that band) and band solo (the input through a band-pass placed like the
    band).

    Threads: `process` on the audio thread; `prepare`/`reset` while no block runs; the three
    listening settings are written by the editor on the message thread (relaxed atomics, read
    once per block). Everything the audio thread derives from them (the band the reference graph
    skips) is written by the audio thread alone. */
class DeltaEngine
{
public:
    static constexpr int kNumBands = 24;

    DeltaEngine();
    ~DeltaEngine();

    /** Prepares graphs, dynamics and solo, sizes the scratch buffers for `blockSize`, resets. */
    void prepare (double sampleRate, int blockSize, int numChannels);

    /** Clears every filter and crossfade; the listening settings stay. */
    void reset() noexcept;

    /** Processes channels 0 and 1 (1 only when numChannels ≥ 2) in place. Any length: a block
        longer than prepared is processed in prepared-size pieces. Does nothing before `prepare`. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Hands a block's parameters to both graphs, the dynamics and the solo (audio thread). */
    void setSnapshot (const Snapshot& snapshot) noexcept;

    /** Band heard as the difference it makes, −1 for none; values outside 0 … 23 mean none. */
    void setAuditionBand (int band) noexcept;
    int getAuditionBand() const noexcept { return auditionBand.load (std::memory_order_relaxed); }

    void setGlobalDelta (bool on) noexcept { globalDelta.store (on, std::memory_order_relaxed); }
    bool getGlobalDelta() const noexcept { return globalDelta.load (std::memory_order_relaxed); }

    /** Band heard through its solo band-pass, −1 for none; a slot outside 0 … 23 or naming an
        inactive band behaves like none. */
    void setBandSoloSlot (int slot) noexcept { bandSoloSlot.store (slot, std::memory_order_relaxed); }
    int getBandSoloSlot() const noexcept { return bandSoloSlot.load (std::memory_order_relaxed); }

    /** Band the reference graph currently skips (−1 none). Audio thread. */
    int getLastAuditionBand() const noexcept { return lastAuditionBand; }

    EqGraph main;
    EqGraph reference;
    DynamicsEngine dynamics;
    BandSoloEngine solo;
    Snapshot currentSnapshot{};

    double sampleRate = 48000.0;
    int blockSize = 0;
    double fadeMs = 8.0;
    int fadeLength = 1;
    double deltaMix = 0.0;
    double soloMix = 0.0;

private:
    void processPiece (float* const* channels, int numChannels, int numSamples) noexcept;
    void applyDelta (float* const* out, int numChannels, int n, int audition) noexcept;
    void applySolo (float* const* out, int numChannels, int n) noexcept;

    std::atomic<int> auditionBand{-1};
    std::atomic<bool> globalDelta{false};
    std::atomic<int> bandSoloSlot{-1};
    int lastAuditionBand = -1;

    // While the reference graph skips no band it equals the main graph sample for sample, so it
    // only runs while it skips one; it takes over the main graph's state when an audition starts.
    bool referenceLive = false;

    std::vector<float> dry[2], mainOut[2], refOut[2], soloOut[2];
};

} // namespace qb
