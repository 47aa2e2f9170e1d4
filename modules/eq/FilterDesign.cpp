/*
 * Turns one band's settings into a chain of second-order sections and evaluates such a chain's
 * response. designBand limits frequency, gain, shape, Q and slope, then hands them to one designer
 * per filter type; the helpers below it mostly rely on those limits. Designers write into the
 * caller's BandCoeffs from index 0 and set count, so entries beyond count keep older values. The
 * band-pass joins a high-pass and a low-pass and uses bandResponse to level itself. No state is
 * kept between calls.
 */
#include "modules/eq/FilterDesign.h"

#include "foundation/dsp/Decibels.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace qb
{
namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;
constexpr double kButterworthQ = 0.7071067811865476;

using Complex = std::complex<double>;

/** Shelf slope S from the "shape" parameter: 0 → 0.3, 0.5 → 1, 1 → 4. */
double shelfSlopeFromShape (double shape)
{
    return shape <= 0.5 ? 0.3 + 1.4 * shape : 1.0 + 6.0 * (shape - 0.5);
}

bool isMatchedShape (double shape)
{
    return std::abs (shape - 0.5) < 1.0e-6;
}

/** Cookbook shelf with slope S (capped to 98 % of the largest real-valued slope); A = 10^(dB/40). */
SectionCoeffs cookbookShelf (double A, double S, double w0, bool lowShelf)
{
    const double c = A + 1.0 / A;
    // The square root below needs S under 1 / (1 - 2/c). At 30 dB, A is 5.62 and the cap about
    // 1.5, so shape 1 (S = 4) is cut to that. At 0 dB c is 2, no limit applies, and the test
    // avoids a division by zero.
    if (1.0 - 2.0 / c > 0.0)
        S = std::min (S, 0.98 / (1.0 - 2.0 / c));

    const double alpha = std::sin (w0) / 2.0 * std::sqrt ((A + 1.0 / A) * (1.0 / S - 1.0) + 2.0);
    const double k = 2.0 * std::sqrt (A) * alpha;
    const double C = std::cos (w0);

    double b0, b1, b2, a0, a1, a2;
    if (lowShelf)
    {
        b0 = A * ((A + 1.0) - (A - 1.0) * C + k);
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * C);
        b2 = A * ((A + 1.0) - (A - 1.0) * C - k);
        a0 = (A + 1.0) + (A - 1.0) * C + k;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * C);
        a2 = (A + 1.0) + (A - 1.0) * C - k;
    }
    else
    {
        b0 = A * ((A + 1.0) + (A - 1.0) * C + k);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * C);
        b2 = A * ((A + 1.0) + (A - 1.0) * C - k);
        a0 = (A + 1.0) - (A - 1.0) * C + k;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * C);
        a2 = (A + 1.0) - (A - 1.0) * C - k;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

/** Peaking section whose poles are the matched-z images of the analogue peaking prototype and
    whose numerator makes the magnitude exactly 1 at DC and G at the centre. */
SectionCoeffs matchedPeak (double w0, double gainDb, double Q)
{
    const double G = dsp::dbToGain (gainDb);
    const double zeta = 1.0 / (2.0 * Q * std::sqrt (G));
    // Damping above 1 means two real poles, where the cosine turns into cosh; the first branch
    // would take the root of a negative number. At 0 dB the switch falls at Q = 0.5.
    const double c = zeta <= 1.0 ? std::cos (std::sqrt (1.0 - zeta * zeta) * w0)
                                 : std::cosh (std::sqrt (zeta * zeta - 1.0) * w0);
    const double a1 = -2.0 * std::exp (-zeta * w0) * c;
    const double a2 = std::exp (-2.0 * zeta * w0);

    // Squared magnitudes are written as sums over phi0, phi1 and 4 * phi0 * phi1, so A0 belongs to
    // DC and A1 to Nyquist. The later division by phi1 squared needs w0 above 0.
    const double s = std::sin (w0 / 2.0);
    const double phi1 = s * s;
    const double phi0 = 1.0 - phi1;
    const double A0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    const double A1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    const double A2 = -4.0 * a2;

    const double G2 = G * G;
    // R1 is the squared numerator wanted at the centre and R2 its slope against phi1, which places
    // the peak or dip there. At 0 dB the numerator comes out equal to the denominator, so the
    // section changes nothing.
    const double R1 = (A0 * phi0 + A1 * phi1 + 4.0 * A2 * phi0 * phi1) * G2;
    const double R2 = (A1 - A0 + 4.0 * (phi0 - phi1) * A2) * G2;

    const double B0 = A0;
    const double B2 = (R1 - R2 * phi1 - B0) / (4.0 * phi1 * phi1);
    const double B1 = R2 + B0 + 4.0 * (phi1 - phi0) * B2;

    const double W = (std::sqrt (B0) + std::sqrt (B1)) / 2.0;
    const double b0 = (W + std::sqrt (W * W + B2)) / 2.0;
    const double b1 = (std::sqrt (B0) - std::sqrt (B1)) / 2.0;
    const double b2 = -B2 / (4.0 * b0);
    return {b0, b1, b2, a1, a2};
}

SectionCoeffs cookbookNotch (double w0, double Q)
{
    const double alpha = std::sin (w0) / (2.0 * Q);
    const double a0 = 1.0 + alpha;
    const double b1 = -2.0 * std::cos (w0) / a0;
    return {1.0 / a0, b1, 1.0 / a0, b1, (1.0 - alpha) / a0};
}

/** Section from an s-plane zero pair (z, conj z) and pole pair (q, conj q), bilinear-mapped with
    s = (1 − z^-1) / (1 + z^-1). */
SectionCoeffs bilinearPairSection (Complex z, Complex q)
{
    const double z2 = std::norm (z);
    const double q2 = std::norm (q);
    const double d = 1.0 - 2.0 * q.real() + q2;
    return {(1.0 - 2.0 * z.real() + z2) / d, 2.0 * (z2 - 1.0) / d, (1.0 + 2.0 * z.real() + z2) / d,
            2.0 * (q2 - 1.0) / d, (1.0 + 2.0 * q.real() + q2) / d};
}

void designButterworthCascade (double freq, double slopeDbPerOct, double q, double sampleRate, bool highPass,
                               BandCoeffs& out)
{
    // A slope of 24 gives N = 4 and two pairs; 18 gives N = 3, a first-order section and one pair.
    // pairQ holds 16 pairs, and designBand's limit of 96 dB/oct needs 8.
    const int N = (int) std::round (slopeDbPerOct / 6.0);
    const bool odd = (N % 2) != 0;
    const int M = odd ? (N - 1) / 2 : N / 2;

    std::array<double, 16> pairQ{};
    for (int i = 0; i < M; ++i)
        pairQ[(size_t) i] = odd ? 1.0 / (2.0 * std::cos ((i + 1) * kPi / N))
                                : 1.0 / (2.0 * std::cos ((2 * i + 1) * kPi / (2.0 * N)));

    // Only the pair with the highest Q is scaled, so q = 0.7071 leaves a plain Butterworth. For N
    // = 4 the pairs are 0.541 and 1.307; q = 1.414 doubles the second to 2.613.
    int loudest = 0;
    for (int i = 1; i < M; ++i)
        if (pairQ[(size_t) i] > pairQ[(size_t) loudest])
            loudest = i;
    if (M > 0)
        pairQ[(size_t) loudest] = pairQ[(size_t) loudest] * q / kButterworthQ;

    int n = 0;
    if (odd)
    {
        const double K = std::tan (kPi * freq / sampleRate);
        auto& s = out.sections[(size_t) n++];
        s = highPass ? SectionCoeffs{1.0 / (1.0 + K), -1.0 / (1.0 + K), 0.0, (K - 1.0) / (K + 1.0), 0.0}
                     : SectionCoeffs{K / (1.0 + K), K / (1.0 + K), 0.0, (K - 1.0) / (K + 1.0), 0.0};
    }

    const double w0 = 2.0 * kPi * freq / sampleRate;
    const double cw = std::cos (w0);
    const double sw = std::sin (w0);
    for (int i = 0; i < M && n < BandCoeffs::kMaxSections; ++i)
    {
        const double alpha = sw / (2.0 * pairQ[(size_t) i]);
        const double a0 = 1.0 + alpha;
        auto& s = out.sections[(size_t) n++];
        if (highPass)
            s = {(1.0 + cw) / (2.0 * a0), -(1.0 + cw) / a0, (1.0 + cw) / (2.0 * a0), -2.0 * cw / a0,
                 (1.0 - alpha) / a0};
        else
            s = {(1.0 - cw) / (2.0 * a0), (1.0 - cw) / a0, (1.0 - cw) / (2.0 * a0), -2.0 * cw / a0,
                 (1.0 - alpha) / a0};
    }
    out.count = n;
}
} // namespace

// Picks the step nearest to the slope, with ties going up: 29 is below the midpoint of 24 and 36
// and gives 2, while 30 gives 3.
int bellOrderForSlope (double slope)
{
    static constexpr double kSteps[] = {12, 24, 36, 48, 72, 96};
    static constexpr int kOrders[] = {1, 2, 3, 4, 6, 8};

    if (slope <= 12.0)
        return 1;
    if (slope >= 96.0)
        return 8;
    for (int i = 1; i < 6; ++i)
    {
        const double hi = kSteps[i];
        if (slope <= hi)
        {
            const double lo = kSteps[i - 1];
            return slope < (lo + hi) / 2.0 ? kOrders[i - 1] : kOrders[i];
        }
    }
    return 1; // NaN
}

namespace detail
{
void matchedShelfCore (double w, double G, bool lowShelf, SectionCoeffs& out)
{
    // At unity gain R0, R1 and R2 are all 1 and the equations below would divide zero by zero. The
    // identity is written instead, and callers still count it as a section.
    if (std::abs (1.0 - G) < 1.0e-6)
    {
        out = {};
        return;
    }

    // Only a high shelf is solved. A low shelf of gain G equals G times a high shelf of gain 1/G,
    // and s puts that factor back into the numerator.
    const double gamma = lowShelf ? 1.0 / G : G;
    const double gammaInv = 1.0 / gamma;

    // The inner match points are fractions of Nyquist that follow the hinge yet stay below 1: w =
    // 0.02 gives about 0.050 and 0.021, w = 0.95 about 0.76 and 0.45.
    const double u1 = w / std::sqrt (1.543 * w * w + 0.16);
    const double u2 = w / std::sqrt (3.806 * w * w + 0.947);
    const double s1 = std::sin (kPi / 2.0 * u1);
    const double s2 = std::sin (kPi / 2.0 * u2);
    const double phi1 = s1 * s1;
    const double phi2 = s2 * s2;

    const double w4 = w * w * w * w;
    // Squared magnitude of the analogue shelf: 1 at x = 0, near gamma squared far above w, and
    // gamma at x = w, so the hinge sits at half the gain in dB.
    const auto prototype = [&] (double x)
    {
        const double x4 = x * x * x * x;
        return (gamma * x4 + w4) / (gammaInv * x4 + w4);
    };
    const double R0 = prototype (1.0);
    const double R1 = prototype (u1);
    const double R2 = prototype (u2);

    // Each inner match point gives one linear equation Q * X + D * Y = P. X comes from elimination
    // and Y from back-substitution; the second Q, -phi2 * P2, is written straight into X's
    // denominator.
    const double P1 = (1.0 - phi1) * (R1 - 1.0);
    const double Q1 = -phi1 * P1;
    const double D1 = phi1 * phi1 * (R0 - R1);
    const double P2 = (1.0 - phi2) * (R2 - 1.0);
    const double D2 = phi2 * phi2 * (R0 - R2);

    const double X = (D2 * P1 - D1 * P2) / (P2 * phi2 * D1 + Q1 * D2);
    const double Y = (P1 - Q1 * X) / D1;

    const double A2 = (X - Y) / 4.0;
    const double B2 = (X - R0 * Y) / 4.0;
    // Y is the denominator's squared magnitude at Nyquist and R0 * Y the numerator's, so their
    // ratio there is R0. Before scaling by k and s, both polynomials sum to 1 at DC.
    const double u = (1.0 + std::sqrt (Y)) / 2.0;
    const double v = (1.0 + std::sqrt (R0 * Y)) / 2.0;

    const double d0 = (u + std::sqrt (u * u + A2)) / 2.0;
    const double k = 1.0 / d0;
    const double e0 = (v + std::sqrt (v * v + B2)) / 2.0;
    const double s = lowShelf ? G : 1.0;

    out.a1 = (1.0 - u) * k;
    out.a2 = -A2 * k * k / 4.0;
    out.b0 = e0 * k * s;
    out.b1 = (1.0 - v) * k * s;
    out.b2 = -B2 / (4.0 * e0) * k * s;
}
} // namespace detail

void designBellCascade (double f, double g, double Q, int n, double sampleRate, BandCoeffs& out)
{
    out.count = 0;
    if (std::abs (g) < 1.0e-6 || n < 1)
        return;
    n = std::min (n, BandCoeffs::kMaxSections);

    const double G = dsp::dbToGain (g);
    // Zeros are scaled by rho and poles by 1 / rho, so the n sections multiply to rho^(2n) = G at
    // the centre. G = 4 with n = 2 gives rho = 1.414.
    const double rho = std::pow (G, 1.0 / (2.0 * n));

    // Before limiting, f1 * f2 = f * f and f2 - f1 = f / Q: 1000 Hz at Q = 1 gives 618 and 1618
    // Hz, where the gain is half of g in dB. A limited edge also moves the centre, since W0sq
    // comes from both edges.
    const double h = 1.0 / (2.0 * Q);
    const double r = std::sqrt (h * h + 1.0);
    const double f2 = std::min ((h + r) * f, 0.497 * sampleRate);
    const double f1 = std::max ((r - h) * f, 10.0);

    const double W1 = std::tan (kPi * f1 / sampleRate);
    const double W2 = std::tan (kPi * f2 / sampleRate);
    const double B = W2 - W1;
    const double W0sq = W1 * W2;

    // Maps a low-pass prototype root p to the two roots of s^2 - B p s + W0sq = 0.
    // bilinearPairSection adds the conjugates, so one p yields two sections.
    const auto transform = [B, W0sq] (Complex p, Complex& plus, Complex& minus)
    {
        const Complex bp = B * p;
        const Complex root = std::sqrt (bp * bp - 4.0 * W0sq);
        plus = (bp + root) / 2.0;
        minus = (bp - root) / 2.0;
    };

    int count = 0;
    for (int k = 1; k <= n / 2; ++k)
    {
        const double theta = (2.0 * k - 1.0) * kPi / (2.0 * n) + kPi / 2.0;
        const Complex p{std::cos (theta), std::sin (theta)};
        Complex zp, zm, qp, qm;
        transform (rho * p, zp, zm);
        transform (p / rho, qp, qm);
        out.sections[(size_t) count++] = bilinearPairSection (zp, qp);
        out.sections[(size_t) count++] = bilinearPairSection (zm, qm);
    }

    // An odd order has one real prototype root, which maps to a single section: for n = 3 the loop
    // makes two and this adds the third.
    if ((n % 2) != 0)
    {
        const double d = 1.0 + B / rho + W0sq;
        const double edge = 2.0 * (W0sq - 1.0) / d;
        out.sections[(size_t) count++] = {(1.0 + rho * B + W0sq) / d, edge, (1.0 - rho * B + W0sq) / d, edge,
                                          (1.0 - B / rho + W0sq) / d};
    }
    out.count = n;
}

void designTiltShelf (double f, double g, double shape, double sampleRate, BandCoeffs& out)
{
    // Each shelf reaches half its dB at f, so the two cancel there: g = 6 gives -3 dB well below,
    // +3 dB well above and 0 dB at f.
    if (isMatchedShape (shape))
    {
        detail::matchedShelfCore (2.0 * f / sampleRate, dsp::dbToGain (-g / 2.0), true, out.sections[0]);
        detail::matchedShelfCore (2.0 * f / sampleRate, dsp::dbToGain (g / 2.0), false, out.sections[1]);
    }
    else
    {
        const double w0 = 2.0 * kPi * f / sampleRate;
        const double S = shelfSlopeFromShape (shape);
        out.sections[0] = cookbookShelf (dsp::dbToGain (0.5 * (-g / 2.0)), S, w0, true);
        out.sections[1] = cookbookShelf (dsp::dbToGain (0.5 * (g / 2.0)), S, w0, false);
    }
    out.count = 2;
}

void designHighPassCascade (double freq, double slopeDbPerOct, double q, double sampleRate, BandCoeffs& out)
{
    designButterworthCascade (freq, slopeDbPerOct, q, sampleRate, true, out);
}

void designLowPassCascade (double freq, double slopeDbPerOct, double q, double sampleRate, BandCoeffs& out)
{
    designButterworthCascade (freq, slopeDbPerOct, q, sampleRate, false, out);
}

void designBandPassComposed (double f, double q, double slopeDbPerOct, double sampleRate, BandCoeffs& out)
{
    const auto limitEdge = [sampleRate] (double edge)
    { return edge < 10.0 ? 10.0 : std::min (edge, 0.475 * sampleRate); };
    // 1000 Hz with q = 1 gives edges of 707 and 1414 Hz. As q already sets the width, both
    // cascades below keep the Butterworth Q and gain no resonance from it.
    const double fL = limitEdge (f * std::pow (2.0, -1.0 / (2.0 * q)));
    const double fH = limitEdge (f * std::pow (2.0, 1.0 / (2.0 * q)));

    BandCoeffs hp, lp;
    designHighPassCascade (fL, slopeDbPerOct, kButterworthQ, sampleRate, hp);
    designLowPassCascade (fH, slopeDbPerOct, kButterworthQ, sampleRate, lp);

    int n = 0;
    for (int i = 0; i < hp.count && n < BandCoeffs::kMaxSections; ++i)
        out.sections[(size_t) n++] = hp.sections[(size_t) i];
    for (int i = 0; i < lp.count && n < BandCoeffs::kMaxSections; ++i)
        out.sections[(size_t) n++] = lp.sections[(size_t) i];
    out.count = n;

    if (n > 0)
    {
        // bandResponse reads out.count, so it must be set first. Dividing one section's numerator
        // scales the whole cascade and leaves the poles alone; the floor avoids dividing by a
        // vanishing response.
        const double m = std::abs (bandResponse (out, f, sampleRate));
        if (m > 1.0e-12)
        {
            auto& s0 = out.sections[0];
            s0.b0 /= m;
            s0.b1 /= m;
            s0.b2 /= m;
        }
    }
}

std::complex<double> bandResponse (const BandCoeffs& coeffs, double freq, double sampleRate)
{
    if (coeffs.count < 1)
        return {1.0, 0.0};

    const double w = 2.0 * kPi * freq / sampleRate;
    const Complex z1 = std::polar (1.0, -w);
    const Complex z2 = z1 * z1;
    Complex h{1.0, 0.0};
    for (int i = 0; i < std::min (coeffs.count, BandCoeffs::kMaxSections); ++i)
    {
        const auto& s = coeffs.sections[(size_t) i];
        h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    }
    return h;
}

void designBand (const BandState& band, double sampleRate, double gainScale, BandCoeffs& out)
{
    double f = band.freq;
    if (f < 10.0)
        f = 10.0;
    else
        f = std::min (f, 0.475 * sampleRate);

    // The scale acts after the gain limit, so g can reach 60 dB either way, and a negative scale
    // counts as 0 instead of turning a boost into a cut.
    const double g = std::clamp (gainScale, 0.0, 2.0) * std::clamp (band.gain, -30.0, 30.0);
    const double shape = std::clamp (band.shape, 0.0, 1.0);
    const double Q = std::clamp (band.q, 0.025, 40.0);
    const double slope = std::clamp (band.slope, 12.0, 96.0);

    const double w0 = 2.0 * kPi * f / sampleRate;
    const double S = shelfSlopeFromShape (shape);
    const bool matched = isMatchedShape (shape);

    // Each listed type must set out.count, because out may still hold a longer cascade from an
    // earlier design. An unlisted type leaves out as the caller passed it.
    switch (band.type)
    {
        case FilterType::Bell:
        {
            const int n = bellOrderForSlope (slope);
            if (n == 1)
            {
                out.sections[0] = matchedPeak (w0, g, Q);
                out.count = 1;
            }
            else
            {
                designBellCascade (f, g, Q, n, sampleRate, out);
            }
            break;
        }
        case FilterType::LowShelf:
        case FilterType::HighShelf:
        {
            const bool low = band.type == FilterType::LowShelf;
            if (matched)
                detail::matchedShelfCore (2.0 * f / sampleRate, dsp::dbToGain (g), low, out.sections[0]);
            else
                out.sections[0] = cookbookShelf (dsp::dbToGain (0.5 * g), S, w0, low);
            out.count = 1;
            break;
        }
        case FilterType::HighPass:
            designHighPassCascade (f, slope, Q, sampleRate, out);
            break;
        case FilterType::LowPass:
            designLowPassCascade (f, slope, Q, sampleRate, out);
            break;
        case FilterType::Notch:
            out.sections[0] = cookbookNotch (w0, Q);
            out.count = 1;
            break;
        case FilterType::BandPass:
            designBandPassComposed (f, Q, slope, sampleRate, out);
            break;
        case FilterType::TiltShelf:
            designTiltShelf (f, g, shape, sampleRate, out);
            break;
        default:
            break;
    }
}

} // namespace qb
