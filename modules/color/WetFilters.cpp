#include "modules/color/WetFilters.h"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/LaneMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace qb::color
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

void design (WetFilters::Section& s, double hz, double fs, bool highPass) noexcept
{
    s.cutoff = hz;
    const double fc = std::min (hz, 0.45 * fs);
    const double w = 2.0 * pi * fc / fs;
    const double sn = std::sin (w), c = std::cos (w);
    const double r = sn * 0.7071067811865476;
    const double n = 1.0 / (1.0 + r);

    if (highPass)
    {
        s.b0 = (1.0 + c) / 2.0 * n;
        s.b1 = -(1.0 + c) * n;
        s.b2 = (1.0 + c) / 2.0 * n;
    }
    else
    {
        s.b0 = (1.0 - c) / 2.0 * n;
        s.b1 = (1.0 - c) * n;
        s.b2 = (1.0 - c) / 2.0 * n;
    }
    s.a1 = -2.0 * c * n;
    s.a2 = (1.0 - r) * n;
}
} // namespace

void WetFilters::setLowCut (double hz) noexcept
{
    if (hz != lowCut.cutoff)
        design (lowCut, hz, sampleRate, true);
}

void WetFilters::setHighCut (double hz) noexcept
{
    if (hz != highCut.cutoff)
        design (highCut, hz, sampleRate, false);
}

void WetFilters::setTone (double newTone) noexcept
{
    if (newTone == tilt.tone)
        return;
    tilt.tone = newTone;
    const double g = qb::dsp::dbToGain (6.0 * newTone);
    const double m = 1.0 / (g * tilt.k + 1.0);
    tilt.b0 = (g + tilt.k) * m;
    tilt.b1 = (tilt.k - g) * m;
    tilt.a1 = (g * tilt.k - 1.0) * m;
}

float WetFilters::post (float x, double newTone, double highCutHz, double highCutOn) noexcept
{
    setHighCut (highCutHz);
    setTone (newTone);

    const double xd = (double) x;
    const double t = newTone == 0.0 ? xd : tilt.b0 * xd + tilt.b1 * tilt.x1 - tilt.a1 * tilt.y1;
    tilt.x1 = xd;
    tilt.y1 = t;

    const float u = (float) t;
    const double l = highCut.process ((double) u);
    const double v = (double) (float) (((double) (float) l - (double) u) * highCutOn + (double) u);

    const double y = v - dcBlock.x1 + dcBlock.coeff * dcBlock.y1;
    dcBlock.x1 = v;
    dcBlock.y1 = y;
    return (float) y;
}

void WetFilters::postBlock (const float* in, float* out, int count, double newTone, double highCutHz,
                            double highCutOn) noexcept
{
    setHighCut (highCutHz);
    setTone (newTone);

    const bool tiltOn = newTone != 0.0;
    const double tb0 = tilt.b0, tb1 = tilt.b1, ta1 = tilt.a1, dcCoeff = dcBlock.coeff;
    double tx1 = tilt.x1, ty1 = tilt.y1, dx1 = dcBlock.x1, dy1 = dcBlock.y1;
    auto section = highCut;

    for (int i = 0; i < count; ++i)
    {
        const double xd = (double) in[i];
        const double t = tiltOn ? tb0 * xd + tb1 * tx1 - ta1 * ty1 : xd;
        tx1 = xd;
        ty1 = t;

        const float u = (float) t;
        const double l = section.process ((double) u);
        const double v = (double) (float) (((double) (float) l - (double) u) * highCutOn + (double) u);

        const double y = v - dx1 + dcCoeff * dy1;
        dx1 = v;
        dy1 = y;
        out[i] = (float) y;
    }

    tilt.x1 = tx1;
    tilt.y1 = ty1;
    dcBlock.x1 = dx1;
    dcBlock.y1 = dy1;
    highCut = section;
}

namespace
{
using Lane = qb::dsp::lanemath::Lane;

/** A section of each channel side by side (transposed direct form II, as Section::process). */
struct SectionPair
{
    Lane b0, b1, b2, a1, a2, z1, z2;

    SectionPair (const WetFilters::Section& l, const WetFilters::Section& r) noexcept
        : b0{l.b0, r.b0}
        , b1{l.b1, r.b1}
        , b2{l.b2, r.b2}
        , a1{l.a1, r.a1}
        , a2{l.a2, r.a2}
        , z1{l.z1, r.z1}
        , z2{l.z2, r.z2}
    {
    }

    void takeCoefficients (const WetFilters::Section& l, const WetFilters::Section& r) noexcept
    {
        b0 = Lane{l.b0, r.b0};
        b1 = Lane{l.b1, r.b1};
        b2 = Lane{l.b2, r.b2};
        a1 = Lane{l.a1, r.a1};
        a2 = Lane{l.a2, r.a2};
    }

    Lane process (Lane v) noexcept
    {
        const Lane out = b0 * v + z1;
        z1 = b1 * v - a1 * out + z2;
        z2 = b2 * v - a2 * out;
        return out;
    }

    void storeStates (WetFilters::Section& l, WetFilters::Section& r) const noexcept
    {
        l.z1 = z1[0];
        l.z2 = z2[0];
        r.z1 = z1[1];
        r.z2 = z2[1];
    }
};

/** Rounds both lanes to float and back, as the scalar path's float intermediates do. */
inline Lane viaFloat (Lane v) noexcept
{
    return qb::dsp::lanemath::roundedToFloat (v);
}

/** A setting that holds for a whole sub-block, read like an array of per-sample values. */
struct Held
{
    double value;
    double operator[] (int) const noexcept { return value; }
};

template<typename T>
inline constexpr bool isHeld = std::is_same_v<T, Held>;

/** The low cut of both channels with its corner and blend per sample (each indexable by the
    sample: a Held value or an array); the corner is redesigned where it changes (held: set
    before the sub-block). */
template<typename Hz, typename On>
void lowCutStereoWith (WetFilters& left, WetFilters& right, const float* in, float* out, const Hz& hz,
                       const On& on, int count) noexcept
{
    if constexpr (isHeld<Hz>)
        for (auto* f : {&left, &right})
            f->setLowCut (hz[0]);
    SectionPair section (left.lowCut, right.lowCut);
    for (int i = 0; i < count; ++i)
    {
        if (!isHeld<Hz> && (hz[i] != left.lowCut.cutoff || hz[i] != right.lowCut.cutoff))
        {
            left.setLowCut (hz[i]);
            right.setLowCut (hz[i]);
            section.takeCoefficients (left.lowCut, right.lowCut);
        }
        const Lane x{(double) in[2 * i], (double) in[2 * i + 1]};
        const Lane h = viaFloat (section.process (x));
        const Lane y = (h - x) * on[i] + x;
        out[2 * i] = (float) y[0];
        out[2 * i + 1] = (float) y[1];
    }
    section.storeStates (left.lowCut, right.lowCut);
}

/** Tilt, blended high cut and DC blocker of both channels, with tone, corner and blend per
    sample (a Held value or an array each); coefficients are redesigned where they change (held:
    once, before the sub-block). */
template<typename Tone, typename Hz, typename On>
void postStereoWith (WetFilters& left, WetFilters& right, const float* in, const float* gain, float* out,
                     const Tone& tone, const Hz& highCutHz, const On& highCutOn, int count) noexcept
{
    constexpr bool held = isHeld<Tone> && isHeld<Hz>;
    if constexpr (held)
        for (auto* f : {&left, &right})
        {
            f->setHighCut (highCutHz[0]);
            f->setTone (tone[0]);
        }
    Lane tx1{left.tilt.x1, right.tilt.x1}, ty1{left.tilt.y1, right.tilt.y1};
    Lane dx1{left.dcBlock.x1, right.dcBlock.x1}, dy1{left.dcBlock.y1, right.dcBlock.y1};
    const Lane dcCoeff{left.dcBlock.coeff, right.dcBlock.coeff};
    SectionPair section (left.highCut, right.highCut);
    Lane tb0{}, tb1{}, ta1{};
    const auto takeTilt = [&]
    {
        tb0 = Lane{left.tilt.b0, right.tilt.b0};
        tb1 = Lane{left.tilt.b1, right.tilt.b1};
        ta1 = Lane{left.tilt.a1, right.tilt.a1};
    };
    takeTilt();

    for (int i = 0; i < count; ++i)
    {
        if (!held && (highCutHz[i] != left.highCut.cutoff || highCutHz[i] != right.highCut.cutoff))
        {
            left.setHighCut (highCutHz[i]);
            right.setHighCut (highCutHz[i]);
            section.takeCoefficients (left.highCut, right.highCut);
        }
        if (!held && (tone[i] != left.tilt.tone || tone[i] != right.tilt.tone))
        {
            left.setTone (tone[i]);
            right.setTone (tone[i]);
            takeTilt();
        }

        const Lane xd{(double) (in[2 * i] * gain[i]), (double) (in[2 * i + 1] * gain[i])};
        const Lane t = tone[i] != 0.0 ? tb0 * xd + tb1 * tx1 - ta1 * ty1 : xd;
        tx1 = xd;
        ty1 = t;

        const Lane u = viaFloat (t);
        const Lane l = viaFloat (section.process (u));
        const Lane v = viaFloat ((l - u) * highCutOn[i] + u);

        const Lane y = v - dx1 + dcCoeff * dy1;
        dx1 = v;
        dy1 = y;
        out[2 * i] = (float) y[0];
        out[2 * i + 1] = (float) y[1];
    }

    left.tilt.x1 = tx1[0];
    right.tilt.x1 = tx1[1];
    left.tilt.y1 = ty1[0];
    right.tilt.y1 = ty1[1];
    left.dcBlock.x1 = dx1[0];
    right.dcBlock.x1 = dx1[1];
    left.dcBlock.y1 = dy1[0];
    right.dcBlock.y1 = dy1[1];
    section.storeStates (left.highCut, right.highCut);
}
} // namespace

void WetFilters::lowCutStereo (WetFilters& left, WetFilters& right, const float* in, float* out, int count,
                               double lowCutOn) noexcept
{
    // The corner was set for the sub-block (setLowCut).
    lowCutStereoWith (left, right, in, out, Held{left.lowCut.cutoff}, Held{lowCutOn}, count);
}

void WetFilters::postStereo (WetFilters& left, WetFilters& right, const float* in, const float* gain,
                             float* out, int count, double newTone, double highCutHz,
                             double highCutOn) noexcept
{
    postStereoWith (left, right, in, gain, out, Held{newTone}, Held{highCutHz}, Held{highCutOn}, count);
}

void WetFilters::lowCutStereoRamped (WetFilters& left, WetFilters& right, const float* in, float* out,
                                     const double* hz, const double* on, int count) noexcept
{
    lowCutStereoWith (left, right, in, out, hz, on, count);
}

void WetFilters::postStereoRamped (WetFilters& left, WetFilters& right, const float* in, const float* gain,
                                   float* out, const double* tone, const double* highCutHz,
                                   const double* highCutOn, int count) noexcept
{
    postStereoWith (left, right, in, gain, out, tone, highCutHz, highCutOn, count);
}

void WetFilters::prepare (double oversampledRate) noexcept
{
    sampleRate = oversampledRate;
    tilt.k = std::tan (pi * 1000.0 / oversampledRate);
    tilt.tone = 2.0;
    lowCut.cutoff = highCut.cutoff = -1.0;
    dcBlock.coeff = std::exp (-2.0 * pi * 5.0 / oversampledRate);
    clearStates();
}

void WetFilters::clearStates() noexcept
{
    lowCut.z1 = lowCut.z2 = highCut.z1 = highCut.z2 = 0.0;
    tilt.x1 = tilt.y1 = 0.0;
    dcBlock.x1 = dcBlock.y1 = 0.0;
}

} // namespace qb::color
