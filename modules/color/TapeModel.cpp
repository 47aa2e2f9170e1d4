#include "modules/color/TapeModel.h"

#include "foundation/dsp/VectorMath.h"
#include "modules/color/ModelMath.h"

namespace qb::color
{
using namespace modelmath;

namespace
{
// tanh as Lambert's continued fraction ([13/12] Pade) for |v| <= 4, the library beyond.
double tanhR (double v) noexcept
{
    if (std::abs (v) > 4.0)
        return std::tanh (v);
    const double v2 = v * v;
    double d = 25.0;
    for (double k = 23.0; k >= 1.0; k -= 2.0)
        d = k + v2 / d;
    return v / d;
}

// 1 - e^-u; a short series for small u.
double oneMinusExp (double u) noexcept
{
    if (u <= 0.125)
    {
        double term = u, sum = u;
        for (int k = 2; k <= 10; ++k)
        {
            term *= -u / (double) k;
            sum += term;
        }
        return sum;
    }
    return -std::expm1 (-u);
}

// Centre of gravity of the exponential weighting along a segment, 1/(1 - e^-u) - 1/u.
double centre (double u, double v) noexcept
{
    if (u <= 1.0)
    {
        // 1/2 + sum of B(2k) u^(2k-1) / (2k)!, k = 1..7.
        constexpr double c[] = {1.0 / 12.0,         -1.0 / 720.0,     1.0 / 30240.0,
                                -1.0 / 1209600.0,   1.0 / 47900160.0, -691.0 / 1307674368000.0,
                                1.0 / 74724249600.0};
        const double u2 = u * u;
        double r = c[6];
        for (int k = 5; k >= 0; --k)
            r = r * u2 + c[k];
        return 0.5 + u * r;
    }
    return std::clamp (1.0 / v - 1.0 / u, 0.5, 1.0);
}
} // namespace

void TapeModel::update (float newDrive, float newCharacter) noexcept
{
    const double c = mapCharacter (newCharacter);
    const double d = clampDrive (newDrive);

    if (d != drive)
    {
        drive = d;
        const double l = smoothstep (clamp01 ((d - 1.0 / 3.0) / (2.0 / 3.0)));
        gain = std::pow (10.0, 12.0 * l / 20.0) * (6.0 * d * d + 0.65);
    }

    if (c != character)
    {
        character = c;
        width = 0.12 + 0.12 * c;
        anhystereticWeight = 0.82 - 0.1 * c;
        emphasis = 0.35 + 1.65 * c;
        const double p = std::exp (-2.0 * 3.14159265358979323846 * (3000.0 - 1200.0 * c) / sampleRate);
        emphasisCoeff = 1.0 - p;
        deemphasisCoeff = (1.0 - p) / (1.0 + emphasis * p);
    }
}

void TapeModel::segmentStep (double a0, double b0, double tb, double f, double& meanE, double& meanM) noexcept
{
    const double delta = b0 - a0;
    const double u = std::abs (delta) / width;
    const double m0 = magnetisation;
    const double v = oneMinusExp (u);
    const double w = centre (u, v);

    double target;
    if (std::abs (delta) <= 0.12)
    {
        const double q = (1.0 - w) * delta;
        const double q2 = q * q;
        const double tq =
            q * (1.0 + q2 * (-1.0 / 3.0 + q2 * (2.0 / 15.0 + q2 * (-17.0 / 315.0 + q2 * 62.0 / 2835.0))));
        target = std::clamp ((tb - tq) / (1.0 - tq * tb), -1.0, 1.0);
    }
    else
    {
        target = tanhR (a0 + w * delta);
    }

    const double m1 = m0 + v * (target - m0);
    magnetisation = m1;

    double e;
    if (std::abs (delta) > (std::abs ((a0 + b0) / 2.0) + 1.0) * 1.0e-5)
        e = (antiderivative (b0) - antiderivative (a0)) / delta;
    else
        e = std::tanh ((a0 + b0) / 2.0);

    meanE += e * f;
    meanM += (u > 1.0e-4 ? e - (m1 - m0) / u : (m0 + m1) / 2.0) * f;
}

float TapeModel::finishWet (double meanE, double meanM) noexcept
{
    const double a = anhystereticWeight;
    const double y = (a * meanE + (1.0 - a) * meanM) / (a * gain);
    deemphasisState += (y - deemphasisState) * deemphasisCoeff;
    const double e = (y + emphasis * deemphasisState) / (1.0 + emphasis);
    lowpassState += (e - lowpassState) * lowpassCoeff;
    dcState += (lowpassState - dcState) * dcCoeff;
    return (float) (lowpassState - dcState);
}

float TapeModel::finishReference (double y) noexcept
{
    refDeemphasisState += (y - refDeemphasisState) * deemphasisCoeff;
    const double e = (y + emphasis * refDeemphasisState) / (1.0 + emphasis);
    refLowpassState += (e - refLowpassState) * lowpassCoeff;
    refDcState += (refLowpassState - refDcState) * dcCoeff;
    return (float) (refLowpassState - refDcState);
}

float TapeModel::processPrepared (float in) noexcept
{
    const double a = sanitise (in);
    emphasisState += (a - emphasisState) * emphasisCoeff;
    const double h = gain * (a + emphasis * (a - emphasisState));
    const double t = tanhR (h);

    const double t2 = (h - 2.0 * lastField + lastField2) / 2.0;
    const double t1 = (h - lastField2) / 2.0;
    double meanE = 0.0, meanM = 0.0;

    const double vertex = t2 != 0.0 ? -t1 / (2.0 * t2) : 0.0;
    if (t2 != 0.0 && vertex > 0.0 && vertex < 1.0)
    {
        const double peak = (t2 * vertex + t1) * vertex + lastField;
        segmentStep (lastField, peak, tanhR (peak), vertex, meanE, meanM);
        segmentStep (peak, h, t, 1.0 - vertex, meanE, meanM);
    }
    else
    {
        segmentStep (lastField, h, t, 1.0, meanE, meanM);
    }

    lastField2 = lastField;
    lastField = h;
    return finishWet (meanE, meanM);
}

float TapeModel::linearFromField (double x) noexcept
{
    const double h = gain * x;
    const double t2 = (h - 2.0 * lastRefField + lastRefField2) / 2.0;
    const double t1 = (h - lastRefField2) / 2.0;
    double sum = h + lastRefField;

    if (t2 != 0.0)
    {
        const double vertex = -t1 / (2.0 * t2);
        if (vertex > 0.0 && vertex < 1.0)
        {
            const double peak = (t2 * vertex + t1) * vertex + lastRefField;
            sum = (lastRefField + peak) * vertex + (peak + h) * (1.0 - vertex);
        }
    }

    lastRefField2 = lastRefField;
    lastRefField = h;
    return finishReference (sum / 2.0 / gain);
}

void TapeModel::processBlockPrepared (const float* in, float* wetOut, float* referenceOut, double*, double*,
                                      int count, bool vectorised) noexcept
{
    if (!vectorised)
    {
        for (int i = 0; i < count; ++i)
        {
            wetOut[i] = processPrepared (in[i]);
            const double a = sanitise (in[i]);
            refEmphasisState += (a - refEmphasisState) * emphasisCoeff;
            referenceOut[i] = linearFromField (a + emphasis * (a - refEmphasisState));
        }
        return;
    }

    for (int start = 0; start < count; start += kChunk)
    {
        const int n = std::min (kChunk, count - start);
        processChunk (in + start, wetOut + start, referenceOut + start, n);
    }
}

void TapeModel::processChunk (const float* in, float* wetOut, float* referenceOut, int count) noexcept
{
    auto& s = segments;
    const bool sharedReference =
        refEmphasisState == emphasisState && lastRefField == lastField && lastRefField2 == lastField2;

    // 1. Fields and turning-point splits.
    int numSegments = 0;
    for (int i = 0; i < count; ++i)
    {
        const double a = sanitise (in[i]);
        emphasisState += (a - emphasisState) * emphasisCoeff;
        const double h = gain * (a + emphasis * (a - emphasisState));

        const double t2 = (h - 2.0 * lastField + lastField2) / 2.0;
        const double t1 = (h - lastField2) / 2.0;
        const double vertex = t2 != 0.0 ? -t1 / (2.0 * t2) : 0.0;

        if (t2 != 0.0 && vertex > 0.0 && vertex < 1.0)
        {
            const double peak = (t2 * vertex + t1) * vertex + lastField;
            s.start[(size_t) numSegments] = lastField;
            s.end[(size_t) numSegments] = peak;
            s.weight[(size_t) numSegments++] = vertex;
            s.start[(size_t) numSegments] = peak;
            s.end[(size_t) numSegments] = h;
            s.weight[(size_t) numSegments++] = 1.0 - vertex;
            s.perSample[(size_t) i] = 2;
            s.referenceSum[(size_t) i] = (lastField + peak) * vertex + (peak + h) * (1.0 - vertex);
        }
        else
        {
            s.start[(size_t) numSegments] = lastField;
            s.end[(size_t) numSegments] = h;
            s.weight[(size_t) numSegments++] = 1.0;
            s.perSample[(size_t) i] = 1;
            s.referenceSum[(size_t) i] = h + lastField;
        }

        lastField2 = lastField;
        lastField = h;
    }

    // 2. Relaxation amounts and points, then the batched transcendentals.
    const double invWidth = 1.0 / width;
    for (int k = 0; k < numSegments; ++k)
        s.u[(size_t) k] = -std::abs (s.end[(size_t) k] - s.start[(size_t) k]) * invWidth;

    dsp::vectorExpm1 (s.u.data(), s.v.data(), numSegments);

    for (int k = 0; k < numSegments; ++k)
    {
        const auto kk = (size_t) k;
        const double u = -s.u[kk];
        const double v = -s.v[kk];
        s.u[kk] = u;
        s.v[kk] = v;
        s.w[kk] = centre (u, v);
        s.point[kk] = s.start[kk] + s.w[kk] * (s.end[kk] - s.start[kk]);
    }

    dsp::vectorTanh (s.point.data(), s.tanhPoint.data(), numSegments);
    dsp::vectorTanh (s.end.data(), s.tanhEnd.data(), numSegments);

    for (int k = 0; k < numSegments; ++k)
        s.antiderivativeEnd[(size_t) k] = antiderivativeFromTanh (s.end[(size_t) k], s.tanhEnd[(size_t) k]);

    // 3 and 4. Magnetisation and anhysteretic averages per segment, combined per sample.
    double fStart = numSegments > 0 ? antiderivative (s.start[0]) : 0.0;
    double m = magnetisation;
    int k = 0;

    for (int i = 0; i < count; ++i)
    {
        double meanE = 0.0, meanM = 0.0;

        for (int j = 0; j < s.perSample[(size_t) i]; ++j, ++k)
        {
            const auto kk = (size_t) k;
            const double delta = s.end[kk] - s.start[kk];
            const double tEnd = s.tanhEnd[kk];
            const double fEnd = s.antiderivativeEnd[kk];

            double e;
            if (delta == 0.0)
                e = tEnd; // the batched tanh of the end, within rounding of the library's
            else if (std::abs (delta) <= 0.01)
                e = nearEqual (tEnd, delta);
            else
                e = (fEnd - fStart) / delta;
            fStart = fEnd;

            const double pull = s.tanhPoint[kk] - m;
            const double m1 = m + s.v[kk] * pull;
            const double mean = s.u[kk] > 1.0e-4 ? e - (1.0 - s.v[kk] * s.w[kk]) * pull : (m + m1) / 2.0;
            m = m1;

            meanE += e * s.weight[kk];
            meanM += mean * s.weight[kk];
        }

        magnetisation = m;
        wetOut[i] = finishWet (meanE, meanM);

        if (sharedReference)
        {
            referenceOut[i] = finishReference (s.referenceSum[(size_t) i] / 2.0 / gain);
        }
        else
        {
            const double a = sanitise (in[i]);
            refEmphasisState += (a - refEmphasisState) * emphasisCoeff;
            referenceOut[i] = linearFromField (a + emphasis * (a - refEmphasisState));
        }
    }

    if (sharedReference)
    {
        refEmphasisState = emphasisState;
        lastRefField = lastField;
        lastRefField2 = lastField2;
    }
}

void TapeModel::prepare (double oversampledRate) noexcept
{
    const double fs =
        (std::isfinite (oversampledRate) && oversampledRate >= 32000.0) ? oversampledRate : 48000.0;
    sampleRate = fs;
    lowpassCoeff = onePoleCoeff (14000.0, fs);
    dcCoeff = onePoleCoeff (7.0, fs);
    drive = character = -2.0;
    reset();
}

void TapeModel::reset() noexcept
{
    magnetisation = 0.0;
    lastField = lastField2 = lastRefField = lastRefField2 = 0.0;
    emphasisState = deemphasisState = refEmphasisState = refDeemphasisState = 0.0;
    lowpassState = refLowpassState = dcState = refDcState = 0.0;
}

} // namespace qb::color
