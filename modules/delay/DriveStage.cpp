/*
 * Saturates a stereo frame by blending a Warm and a Grit tanh path, with the half-band filters and
 * level schedule they need. prepare must run first: it fetches or simulates the schedule, designs
 * both filters and zeroes the memories. process then interpolates the schedule for the drive
 * amount, runs each path that has a share in the mix and, at low drive, blends the result with a
 * clean reference. Left and right travel as one Lane, and the AVX2 routes pack two Lanes into one
 * vector. Instances share the schedule cache, which a mutex guards.
 */
#include "modules/delay/DriveStage.h"

// The 256-bit helpers (and the LaneMath templates they use) are only ever inlined into the AVX2
// entry point, so the ABI of a 256-bit argument without AVX never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/LaneMath.h"
#include "foundation/dsp/VectorMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qbdelay_m2
{
namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;
constexpr double kLn2 = 0.69314718055994530942;

using Lane = DriveStage::Lane;
using Mask = long long __attribute__ ((vector_size (16)));

/** ln cosh per element: |a| + log1p (exp (-2 |a|)) - ln 2 with the lane exp and log1p (each
    within 2 units in the last place of the library's, so the sum is within a few units of the
    largest term's last place). */
template<typename V>
[[gnu::always_inline]] inline V logCoshOf (V a) noexcept
{
    using M = qb::dsp::lanemath::BitsOf<V>;
    // Clearing the sign bit gives |a|, which is enough because ln cosh is even. It also keeps -2
    // |a| at or below zero for expNonPositive, and the sum grows only like |a| where cosh itself
    // would overflow.
    const V m = (V) ((M) a & (M{} + 0x7FFFFFFFFFFFFFFFLL));
    return m + qb::dsp::lanemath::log1pUnit (qb::dsp::lanemath::expNonPositive (-2.0 * m)) - kLn2;
}

inline Lane logCosh (Lane a) noexcept
{
    return logCoshOf (a);
}

// The AVX2 entry points below reach the 256-bit templates through these adapters, which take
// and give the vector by reference: a 256-bit vector passed by value between a function built
// for AVX2 and one built without it changes the calling convention, which clang refuses (gcc
// only warns). Everything is inlined into the entry point, so no memory is touched and the
// templates stay shared with the 128-bit path.
template<typename V>
[[gnu::always_inline]] inline void logCoshInto (const V& a, V& out) noexcept
{
    out = logCoshOf (a);
}

using qb::dsp::lanemath::Wide;
/** A Warm/clean memory pair seen as one 256-bit vector (the same 32 bytes in the same order). */
using qb::dsp::lanemath::WideInMemory;

#if defined(__x86_64__) && defined(__GNUC__)

// Read once at load time; the audio thread only reads the flag.
const bool wideLanes = qb::dsp::hasAvx2();

/** logCoshPairs with two pairs per 256-bit vector (same operations per element, same bits). */
__attribute__ ((target ("avx2"))) void logCoshPairsWide (const Lane* a, Lane* f, int count) noexcept
{
    // Each pass reads and writes element i + 1, so an odd count would run one pair past the end of
    // both arrays.
    for (int i = 0; i < count; i += 2)
    {
        Wide r;
        logCoshInto (Wide{a[i][0], a[i][1], a[i + 1][0], a[i + 1][1]}, r);
        f[i] = Lane{r[0], r[1]};
        f[i + 1] = Lane{r[2], r[3]};
    }
}
#endif

/** ln cosh of count pairs (count even: the oversampled samples of one frame). */
inline void logCoshPairs (const Lane* a, Lane* f, int count) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (wideLanes)
    {
        logCoshPairsWide (a, f, count);
        return;
    }
#endif
    for (int i = 0; i < count; ++i)
        f[i] = logCosh (a[i]);
}

/** tanh with first-order antiderivative smoothing between the previous and this argument, on
    both lanes: the quotient of the antiderivatives, or the midpoint tanh for a lane whose two
    arguments are within 1e-5. */
inline Lane smoothedTanh (Lane a, Lane previous, Lane fa, Lane fPrevious) noexcept
{
    const Lane delta = a - previous;
    // The quotient is the mean of tanh over the step: from 0 to 1 it is ln cosh 1 = 0.434. A lane
    // that did not move divides 0 by 0 here, and a tiny step loses its digits in the subtraction,
    // so the loop below overwrites such elements.
    Lane y = (fa - fPrevious) / delta;
    const Lane magnitude = (Lane) ((Mask) delta & Mask{0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFFFFFFLL});
    const Mask far = magnitude > Lane{1e-5, 1e-5};
    if (!(far[0] && far[1]))
        for (int i = 0; i < 2; ++i)
            if (!far[i])
                y[i] = std::tanh (0.5 * (a[i] + previous[i]));
    return y;
}

// Selects at compile time which half of a WarmCleanPair a filter run touches, so one template
// serves all three cases. The single parts run on a Lane, both runs on a Wide.
enum class PairPart
{
    warm,
    clean,
    both
};

/** One memory of the Warm/clean down-samplers as the signal type a chain runs on. */
template<PairPart part>
[[gnu::always_inline]] inline decltype (auto) partOf (DriveStage::WarmCleanPair& pair) noexcept
{
    // The parentheses make decltype (auto) return a reference to the member. Without them it would
    // return a copy, and the memory updates in pairedChain would be lost.
    if constexpr (part == PairPart::warm)
        return (pair.warm);
    else if constexpr (part == PairPart::clean)
        return (pair.clean);
    else
        return WideInMemory{&pair};
}

/** allpassChain over one part (or both) of the paired memories: the same operations per element. */
template<PairPart part, typename V>
[[gnu::always_inline]] inline V pairedChain (const DriveStage::Halfband& design,
                                             DriveStage::BasicHalfbandState<DriveStage::WarmCleanPair>& state,
                                             int first, V x) noexcept
{
#pragma GCC unroll 6
    // Stepping by two from first picks the even or the odd coefficients. With a single
    // coefficient, chain 1 has no section and returns its input unchanged.
    for (int i = first; i < design.count; i += 2)
    {
        const auto a = design.coefficients[i];
        auto&& xs = partOf<part> (state.x[i]);
        auto&& ys = partOf<part> (state.y[i]);
        const V y = a * (x - (V) ys) + (V) xs;
        xs = x;
        ys = y;
        x = y;
    }
    return x;
}

template<PairPart part, typename V>
[[gnu::always_inline]] inline V pairedHalf (const DriveStage::Halfband& design,
                                            DriveStage::BasicHalfbandState<DriveStage::WarmCleanPair>& state,
                                            V s0, V s1) noexcept
{
    return 0.5 * (pairedChain<part> (design, state, 0, s1) + pairedChain<part> (design, state, 1, s0));
}

/** DriveStage::down over one part (or both) of the paired memories. */
template<PairPart part, typename V>
[[gnu::always_inline]] inline V downPaired (const DriveStage::Halfband& stage1,
                                            const DriveStage::Halfband& stage2,
                                            DriveStage::BasicHalfbandState<DriveStage::WarmCleanPair>& down1,
                                            DriveStage::BasicHalfbandState<DriveStage::WarmCleanPair>& down2,
                                            const V* in, int factor) noexcept
{
    if (factor == 2)
        return pairedHalf<part> (stage1, down1, in[0], in[1]);
    // The earlier two samples must go first, because both calls advance the same down2 memories.
    const auto a = pairedHalf<part> (stage2, down2, in[0], in[1]);
    const auto b = pairedHalf<part> (stage2, down2, in[2], in[3]);
    return pairedHalf<part> (stage1, down1, a, b);
}

/** downPaired for the AVX2 entry point: the result by reference (see logCoshInto). */
template<PairPart part, typename V>
[[gnu::always_inline]] inline void
downPairedInto (const DriveStage::Halfband& stage1, const DriveStage::Halfband& stage2,
                DriveStage::BasicHalfbandState<DriveStage::WarmCleanPair>& down1,
                DriveStage::BasicHalfbandState<DriveStage::WarmCleanPair>& down2, const V* in, int factor,
                V& out) noexcept
{
    out = downPaired<part, V> (stage1, stage2, down1, down2, in, factor);
}

#if defined(__x86_64__) && defined(__GNUC__)
/** Both parts at once, one 256-bit vector per memory (same bits as the two parts apart). */
__attribute__ ((target ("avx2"))) void
downPairedWide (const DriveStage::Halfband& stage1, const DriveStage::Halfband& stage2,
                DriveStage::BasicHalfbandState<DriveStage::WarmCleanPair>& down1,
                DriveStage::BasicHalfbandState<DriveStage::WarmCleanPair>& down2, const Lane* warmIn,
                const Lane* cleanIn, int factor, Lane& warmOut, Lane& cleanOut) noexcept
{
    // Only the first factor entries are filled. downPaired reads entries 2 and 3 for any factor
    // other than 2, so factor has to be 2 or 4.
    Wide in[4];
    for (int i = 0; i < factor; ++i)
        in[i] = Wide{warmIn[i][0], warmIn[i][1], cleanIn[i][0], cleanIn[i][1]};
    Wide out;
    downPairedInto<PairPart::both, Wide> (stage1, stage2, down1, down2, in, factor, out);
    warmOut = Lane{out[0], out[1]};
    cleanOut = Lane{out[2], out[3]};
}
#endif

// A ring of the last eight simulated rates, with the mutex guarding the other fields. After eight
// different rates next is back at 0, so a ninth replaces the first.
struct ScheduleCache
{
    std::mutex mutex;
    double rates[8]{};
    DriveStage::Schedule schedules[8]{};
    int used = 0;
    int next = 0;
    int simulations = 0;
};

ScheduleCache& cache()
{
    // A function-local static is built on the first call, and C++ makes that safe when several
    // threads arrive at once.
    static ScheduleCache instance;
    return instance;
}

/** The chain of first-order allpass sections of one polyphase branch. */
template<typename Sample>
inline Sample allpassChain (const DriveStage::Halfband& design, DriveStage::BasicHalfbandState<Sample>& state,
                            int first, Sample x) noexcept
{
#pragma GCC unroll 6
    for (int i = first; i < design.count; i += 2)
    {
        const auto a = design.coefficients[i];
        // A section needs its previous input and output, so both memories may be overwritten only
        // after y is known. That y is then the input of the next section.
        const auto y = a * (x - state.y[i]) + state.x[i];
        state.x[i] = x;
        state.y[i] = y;
        x = y;
    }
    return x;
}
} // namespace

//==============================================================================
int DriveStage::designHalfband (double transition, Halfband& design) noexcept
{
    // The transition must lie strictly between 0 and 0.5, which keeps k between 0 and 1 and the
    // roots below real. A narrower transition raises k and q, and with them the order.
    const auto k = std::pow (std::tan ((1.0 - 2.0 * transition) * kPi / 4.0), 2.0);
    const auto root = std::pow (1.0 - k * k, 0.25);
    const auto e = (1.0 - root) / (2.0 * (1.0 + root));
    const auto e4 = std::pow (e, 4.0);
    const auto q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));

    int order = 3;
    if (q > 0.0)
    {
        // The order has to be odd, so an even result goes up by one: 8 becomes 9, which gives (9 -
        // 1) / 2 = 4 coefficients.
        order = (int) std::ceil (-48.82429058192069 / std::log (q));
        if (order % 2 == 0)
            ++order;
    }
    const auto count = std::min (kMaxCoefficients, std::max (1, (order - 1) / 2));
    // n is rebuilt from the limited count, not taken from order. If the cap of 12 cuts the design
    // short, the coefficients are still placed for the filter that is really built.
    const auto n = 2 * count + 1;
    const auto q4 = std::pow (q, 0.25);

    design = {};
    design.count = count;
    for (int i = 0; i < count; ++i)
    {
        const auto c = (double) (i + 1);
        double num = 0.0;
        // The powers of q shrink so fast that the loop normally stops at the tiny-term test. The
        // limit of 64 only bounds the work.
        for (int m = 0; m < 64; ++m)
        {
            const auto term = std::pow (q, (double) (m * (m + 1))) * std::sin ((2 * m + 1) * c * kPi / n);
            num += (m % 2 == 0 ? term : -term);
            if (std::abs (term) <= 1e-100)
                break;
        }
        num *= q4;
        double den = 0.5;
        for (int m = 1; m < 64; ++m)
        {
            const auto term = std::pow (q, (double) (m * m)) * std::cos (2.0 * m * c * kPi / n);
            den += (m % 2 == 0 ? term : -term);
            if (std::abs (term) <= 1e-100)
                break;
        }
        const auto w = num / den;
        const auto x = std::sqrt ((1.0 - w * w * k) * (1.0 - w * w / k)) / (1.0 + w * w);
        design.coefficients[i] = (1.0 - x) / (1.0 + x);
    }
    return count;
}

void DriveStage::upsample (const Halfband& design, HalfbandState& state, double x, double& even,
                           double& odd) noexcept
{
    // Both chains have unit gain at every frequency, so a constant input settles to that same
    // constant in even and odd. No make-up factor of two is needed.
    even = allpassChain (design, state, 0, x);
    odd = allpassChain (design, state, 1, x);
}

double DriveStage::downsample (const Halfband& design, HalfbandState& state, double s0, double s1) noexcept
{
    // The later sample goes to chain 0 and the earlier one to chain 1, the reverse of upsample.
    // Unprocessed samples thus pass through both chains either way, and a round trip through one
    // design changes phase but not magnitude.
    return 0.5 * (allpassChain (design, state, 0, s1) + allpassChain (design, state, 1, s0));
}

//==============================================================================
DriveStage::Schedule DriveStage::computeSchedule (double sr)
{
    Schedule schedule{};
    const auto release = std::exp (-1.0 / (kFollowerReleaseSeconds * sr));
    const auto dc = std::exp (-2.0 * kPi * 10.0 / sr);
    // The test tone is 1000 Hz, or a sixteenth of the rate when that is below 16 kHz. It runs for
    // about one second, but for no fewer than 1024 samples.
    const auto frequency = std::min (sr / 16.0, 1000.0);
    const auto length = std::max<long long> (1024, std::llround (sr));

    for (int i = 0; i < kPoints; ++i)
    {
        const auto A = i / 32.0;
        auto& p = schedule[(size_t) i];
        p.preGain = std::pow (10.0, 1.5 * A);
        const auto b = std::pow (10.0, 0.15 * A);
        // The two corners sit symmetrically around 1500 Hz: at A = 1, b is 1.41 and they fall near
        // 1062 and 2119 Hz. The shelf leaves lows at gain 1 and lifts the top by hi / lo; at A = 0
        // the corners meet and it is flat. The 0.45 * sr limit keeps tan away from its pole at
        // half the rate.
        const auto lo = std::tan (kPi * std::min (0.45 * sr, 1500.0 / b) / sr);
        const auto hi = std::tan (kPi * std::min (0.45 * sr, 1500.0 * b) / sr);
        p.shelfB0 = (hi / lo) * (lo + 1.0) / (hi + 1.0);
        p.shelfB1 = (hi / lo) * (lo - 1.0) / (hi + 1.0);
        p.shelfA1 = (hi - 1.0) / (hi + 1.0);
        p.bias = 0.4 * A;
        p.tanhBias = std::tanh (p.bias);

        double peak = 0.0, clean = 0.0, warm = 0.0, grit = 0.0;
        double shelfX = 0.0, shelfY = 0.0, invU = 0.0, invR = 0.0, dcY = 0.0;
        for (long long n = 0; n < length; ++n)
        {
            const auto s = kFollowerTargetGain * std::sin (2.0 * kPi * frequency * (double) n / sr);
            const auto u = std::abs (s);
            // The follower jumps to a higher level at once and decays exponentially towards a
            // lower one.
            peak = std::max (u, u + (peak - u) * release);
            const auto g = levelGainFor (peak);

            const auto w = std::tanh (p.preGain * g * s) / g;

            const auto xs = g * p.preGain * s;
            const auto v = p.shelfB0 * xs + p.shelfB1 * shelfX - p.shelfA1 * shelfY;
            shelfX = xs;
            shelfY = v;
            const auto uu = std::tanh (v + p.bias) - p.tanhBias;
            // Solving the shelf equation for its input undoes the pre-emphasis after the tanh. It
            // divides by shelfB0, which is positive for these corners.
            const auto r = (uu + p.shelfA1 * invU - p.shelfB1 * invR) / p.shelfB0;
            // A first-order high-pass at about 10 Hz removes the offset that the biased tanh
            // creates. invR still holds the previous r here, so the memories must be updated after
            // this line.
            const auto z = r - invR + dc * dcY;
            invU = uu;
            invR = r;
            dcY = z;

            // Only the second half is measured, so the start-up of the follower and filters does
            // not skew the energies.
            if (n >= length / 2)
            {
                clean += s * s;
                warm += w * w;
                grit += (z / g) * (z / g);
            }
        }
        const auto plus = qb::dsp::powerDbToRatio (A);
        // The square root of the energy ratio brings the path back to the loudness of the clean
        // tone, and plus adds a lift that grows with drive. The 1e-30 floor prevents a division by
        // zero.
        p.warmMakeup = plus * std::sqrt (clean / std::max (warm, 1e-30));
        p.gritMakeup = plus * std::sqrt (clean / std::max (grit, 1e-30));
    }
    return schedule;
}

int DriveStage::scheduleSimulations() noexcept
{
    auto& c = cache();
    std::lock_guard<std::mutex> lock (c.mutex);
    return c.simulations;
}

void DriveStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    dcCoeff = std::exp (-2.0 * kPi * 10.0 / sampleRate);

    {
        auto& c = cache();
        // The lock stays held during a simulation, so two instances preparing the same new rate
        // simulate it once. Copying the result into points means the audio thread never needs the
        // lock.
        std::lock_guard<std::mutex> lock (c.mutex);
        int found = -1;
        for (int i = 0; i < c.used; ++i)
            if (c.rates[i] == sampleRate)
                found = i;
        if (found < 0)
        {
            found = c.next;
            c.rates[found] = sampleRate;
            c.schedules[found] = computeSchedule (sampleRate);
            ++c.simulations;
            c.next = (c.next + 1) % 8;
            c.used = std::min (c.used + 1, 8);
        }
        points = c.schedules[found];
    }

    // p sets the filters to pass up to 20 kHz. At 48 kHz it is 0.4167, so stage1 gets a transition
    // of 0.0833 and stage2 a much wider 0.2917. The 0.4535 cap keeps stage1 at 0.0465 or more; at
    // 32 kHz the uncapped width would be negative.
    const auto p = std::min (0.4535, 20000.0 / sampleRate);
    designHalfband (std::min (0.5 - p, 0.45), stage1);
    designHalfband (std::min (0.5 - p / 2.0, 0.45), stage2);

    point = points[0];
    // Drive amounts lie in 0..1, so -1 matches none of them and forces the first interpolate to
    // compute its point.
    pointDrive = -1.0;
    resetAll();
    aaActive = false;
    lastMode = 0;
    warmInUse = gritInUse = false;
    lastFrame = 0;
    everRan = false;
}

void DriveStage::resetAa() noexcept
{
    // The shelf, DC and antiderivative memories are left alone, as they belong to the shaping and
    // not to the resampling. With both up-samplers at zero, the Warm path may share the clean one
    // again.
    channels.warmUp = channels.cleanUp = UpPath{};
    channels.gritOs = OversampledPath{};
    channels.warmCleanDown = WarmCleanDown{};
    warmUpSharesClean = true;
}

void DriveStage::resetAll() noexcept
{
    channels = Channels{};
    warmUpSharesClean = true;
}

void DriveStage::clearWarm() noexcept
{
    channels.warm = Antiderivative{};
    channels.warmUp = UpPath{};
    // Only the warm halves are zeroed. Replacing whole pairs would also wipe the clean reference,
    // which keeps running while Warm is unused.
    for (auto* state : {&channels.warmCleanDown.down1, &channels.warmCleanDown.down2})
        for (int i = 0; i < kMaxCoefficients; ++i)
            state->x[i].warm = state->y[i].warm = Lane{};
    // The clean reference keeps its history, so from here on the two up-samplers differ.
    warmUpSharesClean = false;
}

void DriveStage::clearGrit() noexcept
{
    auto& c = channels;
    c.shelfX = c.shelfY = c.inverseU = c.inverseR = c.dcX = c.dcY = Lane{};
    // An empty Antiderivative is a consistent start: previous argument 0, bias 0, and ln cosh 0 =
    // 0.
    c.grit = Antiderivative{};
    c.gritOs = OversampledPath{};
}

void DriveStage::interpolate (double drive) noexcept
{
    if (drive == pointDrive)
        return;
    pointDrive = drive;
    // Drive 0.2 gives 32 * 0.2 = 6.4, so point 6 is mixed with 40 % of the way to point 7.
    // Limiting t to 31 lets drive 1.0 use f = 1 on the last interval instead of reading past point
    // 32.
    const auto t = std::min ((int) std::floor (32.0 * drive), 31);
    const auto f = 32.0 * drive - t;
    const auto& a = points[(size_t) t];
    const auto& b = points[(size_t) t + 1];
    const auto mix = [f] (double x, double y) { return x + (y - x) * f; };
    point.preGain = mix (a.preGain, b.preGain);
    point.warmMakeup = mix (a.warmMakeup, b.warmMakeup);
    point.gritMakeup = mix (a.gritMakeup, b.gritMakeup);
    point.shelfB0 = mix (a.shelfB0, b.shelfB0);
    point.shelfB1 = mix (a.shelfB1, b.shelfB1);
    point.shelfA1 = mix (a.shelfA1, b.shelfA1);
    point.bias = mix (a.bias, b.bias);
    // tanh is retaken from the mixed bias because a mix of two tanh values would not match it
    // exactly, and gritSample would then leave an offset on silence.
    point.tanhBias = std::tanh (point.bias);
}

DriveStage::Lane DriveStage::warmSample (Antiderivative& state, Lane a) noexcept
{
    // The argument already includes the gain, so a change of drive counts as part of the step from
    // the previous sample.
    const Lane fa = logCosh (a);
    const Lane y = smoothedTanh (a, state.previous, fa, state.previousF);
    state.previous = a;
    state.previousF = fa;
    return y;
}

DriveStage::Lane DriveStage::gritSample (Antiderivative& state, Lane v) const noexcept
{
    const auto bias = point.bias;
    if (state.bias != bias)
    {
        // Re-take the previous antiderivative with the new bias so the quotient never mixes two.
        state.previousF = logCosh (state.previous + bias);
        state.bias = bias;
    }
    const auto a = v + bias;
    const auto previous = state.previous + bias;
    const Lane fa = logCosh (a);
    const Lane y = smoothedTanh (a, previous, fa, state.previousF);
    state.previous = v;
    state.previousF = fa;
    // Removing tanh (bias) maps a steady zero input to zero output.
    return y - point.tanhBias;
}

void DriveStage::up (UpPath& path, Lane x, Lane* out, int factor) noexcept
{
    const auto even = allpassChain (stage1, path.up1, 0, x);
    const auto odd = allpassChain (stage1, path.up1, 1, x);
    if (factor == 2)
    {
        out[0] = even;
        out[1] = odd;
        return;
    }
    // even and odd are consecutive samples at twice the rate and share the up2 memories, so even
    // must be finished before odd. The four outputs are then in time order.
    out[0] = allpassChain (stage2, path.up2, 0, even);
    out[1] = allpassChain (stage2, path.up2, 1, even);
    out[2] = allpassChain (stage2, path.up2, 0, odd);
    out[3] = allpassChain (stage2, path.up2, 1, odd);
}

DriveStage::Lane DriveStage::down (OversampledPath& path, const Lane* in, int factor) noexcept
{
    const auto half = [] (const Halfband& design, BasicHalfbandState<Lane>& state, Lane s0, Lane s1)
    { return 0.5 * (allpassChain (design, state, 0, s1) + allpassChain (design, state, 1, s0)); };
    if (factor == 2)
        return half (stage1, path.down1, in[0], in[1]);
    const auto a = half (stage2, path.down2, in[0], in[1]);
    const auto b = half (stage2, path.down2, in[2], in[3]);
    return half (stage1, path.down1, a, b);
}

void DriveStage::downWarmClean (const Lane* warmIn, const Lane* cleanIn, bool warmRan, int factor,
                                Lane& warmOut, Lane& cleanOut) noexcept
{
    auto& state = channels.warmCleanDown;
#if defined(__x86_64__) && defined(__GNUC__)
    // The wide route advances the Warm and clean memories together, so it is used only when Warm
    // has input. Otherwise the clean half runs alone and the Warm memories stay as they are.
    if (warmRan && wideLanes)
    {
        downPairedWide (stage1, stage2, state.down1, state.down2, warmIn, cleanIn, factor, warmOut, cleanOut);
        return;
    }
#endif
    if (warmRan)
        warmOut = downPaired<PairPart::warm, Lane> (stage1, stage2, state.down1, state.down2, warmIn, factor);
    cleanOut = downPaired<PairPart::clean, Lane> (stage1, stage2, state.down1, state.down2, cleanIn, factor);
}

// Returns true when the clean up-sampling was done here and cleanUp is filled. On false the caller
// has to run it, or the clean reference would be read unset.
bool DriveStage::warmOversampled (Lane x, double G, int factor, Lane* cleanUp, Lane* warmDown) noexcept
{
    auto& c = channels;
    bool cleanUpDone = false;
    Lane buffer[4];
    const Lane* upsampled = buffer;
    if (warmUpSharesClean)
    {
        // Same input, same filters, same memories: one up-sampling serves both paths.
        up (c.cleanUp, x, cleanUp, factor);
        cleanUpDone = true;
        upsampled = cleanUp;
    }
    else
    {
        up (c.warmUp, x, buffer, factor);
    }
    // The antiderivatives of the oversampled arguments do not depend on each other, so they are
    // taken together; the quotients then run in order.
    Lane arguments[4], antiderivatives[4];
    for (int i = 0; i < factor; ++i)
        arguments[i] = (G * point.preGain) * upsampled[i];
    logCoshPairs (arguments, antiderivatives, factor);
    for (int i = 0; i < factor; ++i)
    {
        // Each quotient needs the argument before it, including the last one of the previous
        // frame, so this loop must run in time order. Dividing by G takes the follower gain back
        // out, which means G must not be zero.
        warmDown[i] = smoothedTanh (arguments[i], c.warm.previous, antiderivatives[i], c.warm.previousF) / G;
        c.warm.previous = arguments[i];
        c.warm.previousF = antiderivatives[i];
    }
    return cleanUpDone;
}

DriveStage::Lane DriveStage::gritPath (Lane x, double G, bool oversampled, int factor) noexcept
{
    const auto& pt = point;
    auto& c = channels;
    // The path runs pre-emphasis, biased tanh, inverse shelf, DC removal and make-up, in that
    // order. Only the tanh is oversampled; the other steps run once per frame.
    const auto xs = (G * pt.preGain) * x;
    const auto v = pt.shelfB0 * xs + pt.shelfB1 * c.shelfX - pt.shelfA1 * c.shelfY;
    c.shelfX = xs;
    c.shelfY = v;
    Lane shaped;
    if (oversampled)
    {
        Lane buffer[4];
        up (c.gritOs, v, buffer, factor);
        for (int i = 0; i < factor; ++i)
            buffer[i] = gritSample (c.grit, buffer[i]) / G;
        shaped = down (c.gritOs, buffer, factor);
    }
    else
    {
        shaped = gritSample (c.grit, v) / G;
    }
    // This is the shelf equation solved for its input, with the same interpolated coefficients.
    // inverseU and inverseR must still hold the previous frame's values here.
    const auto r = (shaped + pt.shelfA1 * c.inverseU - pt.shelfB1 * c.inverseR) / pt.shelfB0;
    const auto z = r - c.dcX + dcCoeff * c.dcY;
    c.inverseU = shaped;
    c.inverseR = r;
    c.dcX = r;
    c.dcY = z;
    return pt.gritMakeup * z;
}

DriveStage::Pair DriveStage::process (double inLeft, double inRight, double drive, double grit,
                                      double levelGain, qb::dsp::LinearRamp& onRamp, int aaMode,
                                      std::uint64_t frame) noexcept
{
    // Frame 11 after frame 10 counts as continuous, while 13 after 10 is a gap. Frames with zero
    // drive also update lastFrame, so they do not count as missed.
    const bool ranLastFrame = everRan && lastFrame + 1 == frame;
    everRan = true;
    lastFrame = frame;

    if (drive == 0.0)
    {
        clearGrit();
        if (aaActive)
            resetAa();
        return {inLeft, inRight};
    }

    // Mode 1 feeds no resampling filter and a factor of 2 leaves the second-stage memories
    // untouched, so after a mode change the filters could hold outdated history.
    if (aaActive && aaMode != lastMode)
    {
        resetAa();
        onRamp.finish();
    }
    lastMode = aaMode;
    aaActive = true;
    // After a gap both paths are marked as used, so one that has no share in this frame is cleared
    // below and does not keep old history.
    if (!ranLastFrame)
        warmInUse = gritInUse = true;

    interpolate (drive);
    // A smooth step that reaches 1 at drive 0.25: drive 0.125 gives u = 0.5 and s = 0.5. Lower
    // drives blend in the clean signal, which eases the way to the bypass at zero.
    const auto u = std::min (1.0, 4.0 * drive);
    const auto s = (3.0 - 2.0 * u) * u * u;
    const auto on = onRamp.next();

    const bool oversampled = aaMode == kAaTwice || aaMode == kAaFourTimes;
    const int factor = aaMode == kAaFourTimes ? 4 : 2;
    const auto G = levelGain;
    const auto& pt = point;
    auto& c = channels;
    const Lane x{inLeft, inRight};
    Lane w{}, k{}, clean = x;
    Lane cleanUp[4], warmDown[4];
    bool cleanUpDone = false, warmRan = false;

    if (grit < 1.0)
    {
        if (oversampled)
        {
            cleanUpDone = warmOversampled (x, G, factor, cleanUp, warmDown);
            warmRan = true;
        }
        else
        {
            w = pt.warmMakeup * warmSample (c.warm, (G * pt.preGain) * x) / G;
        }
    }
    else if (warmInUse)
    {
        // Runs once when Grit takes over fully, as warmInUse turns false at the end of the frame.
        // Warm later restarts from silence.
        clearWarm();
    }

    if (grit > 0.0)
        k = gritPath (x, G, oversampled, factor);

    if (oversampled)
    {
        // The clean reference is filtered on every oversampled frame, even when s is 1 and it is
        // not mixed in. Its memories therefore stay current for the moment drive falls below 0.25.
        if (!cleanUpDone)
            up (c.cleanUp, x, cleanUp, factor);
        Lane warmOut;
        downWarmClean (warmDown, cleanUp, warmRan, factor, warmOut, clean);
        if (warmRan)
            w = pt.warmMakeup * warmOut;
    }

    auto y = grit <= 0.0 ? w : (grit >= 1.0 ? k : (1.0 - grit) * w + grit * k);
    // clean has gone through the same filters as the Warm path and shares their phase shift.
    // Blending with the raw input instead would cause partial cancellation.
    if (s < 1.0)
        y = clean + (y - clean) * s;
    // Filtering shifts the phase of the whole result against x, so the drive-on ramp fades from
    // the raw input. In mode 1 clean equals x and this fade is not needed.
    if (oversampled && on < 1.0)
        y = x + (y - x) * on;

    if (grit == 0.0 && gritInUse)
        clearGrit();
    // These flags let the next frame clear a path once when its share ends, instead of on every
    // frame.
    warmInUse = grit < 1.0;
    gritInUse = grit != 0.0;
    return {y[0], y[1]};
}

} // namespace qbdelay_m2
