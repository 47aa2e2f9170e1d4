#pragma once

#include "modules/eq/Snapshot.h"

#include <array>
#include <complex>

namespace qb
{
/** One second-order section, leading denominator coefficient normalised to 1:
    (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). The default is the identity. */
struct SectionCoeffs
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** A band's cascade: sections 0 … count − 1 in series; count 0 is unity. */
struct BandCoeffs
{
    static constexpr int kMaxSections = 32;
    std::array<SectionCoeffs, kMaxSections> sections{};
    int count = 0;
};

/** The one design entry for a band's own filter, shared by the audio path, the auto-gain estimate
    and the editor's curves so that what is drawn is what is heard. Clamps its inputs (frequency
    10 Hz … 0.475 × sampleRate, gain ±30 dB times a gain scale of 0 … 2, Q 0.025 … 40, shape 0 … 1,
    slope 12 … 96 dB/oct); a type outside 0 … 7 designs nothing. Pure; no allocation; any thread.
    The result is not checked for stability: the audio path does that. */
void designBand (const BandState& band, double sampleRate, double gainScale, BandCoeffs& out);

/** Butterworth-type parametric bell of `order` sections (gain G at freq, 1 at DC and Nyquist). */
void designBellCascade (double freq, double gainDb, double q, int order, double sampleRate, BandCoeffs& out);

/** Low shelf of −gain/2 and high shelf of +gain/2 at the same hinge frequency (two sections). */
void designTiltShelf (double freq, double gainDb, double shape, double sampleRate, BandCoeffs& out);

/** Butterworth high-/low-pass of order round(slope / 6) whose most resonant pair takes `q`. */
void designHighPassCascade (double freq, double slopeDbPerOct, double q, double sampleRate, BandCoeffs& out);
void designLowPassCascade (double freq, double slopeDbPerOct, double q, double sampleRate, BandCoeffs& out);

/** Band-pass 1/q octaves wide from a high-pass and a low-pass, unity gain at `freq`. */
void designBandPassComposed (double freq, double q, double slopeDbPerOct, double sampleRate, BandCoeffs& out);

/** The cascade's complex response at `freq` (1 when it has no sections). */
std::complex<double> bandResponse (const BandCoeffs& coeffs, double freq, double sampleRate);

/** Number of bell sections for a slope in dB/oct (12 → 1 … 96 → 8). */
int bellOrderForSlope (double slope);

namespace detail
{
/** Second-order shelf matching the analogue Butterworth shelf at DC, Nyquist and two more
    frequencies; `normFreq` is 2 × freq / sampleRate. */
void matchedShelfCore (double normFreq, double linearGain, bool lowShelf, SectionCoeffs& out);
} // namespace detail

} // namespace qb
