// Measures the Color saturation models and writes the gain-calibration table. Run by hand after
// changing a model, from the repository root:
//     build/bench/color_calibration > modules/color/GainCalibration.cpp
// With "--check" it measures the rows whose values are fixed by design (drive rows 0, 8, 16, 20,
// 24, 28 and 32) and the table compiled into the library, and fails when either differs from
// the measurement by more than kTolerance (relative).
//
// Measurement: each model runs alone on one channel at the engine's oversampled rate for a
// 48 kHz host (384 kHz), fed a 1 kHz sine at -18 dBFS peak. After 200 ms of settling, 100 ms
// (a whole number of periods) are projected onto the 1 kHz sine and cosine; the table gain is the
// input's fundamental amplitude over the wet output's, so the calibrated model keeps the level of
// the fundamental whatever harmonics the drive adds.

#include "modules/color/GainCalibration.h"
#include "modules/color/ModelRack.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr double kRate = 384000.0;
constexpr double kFrequencyHz = 1000.0;
constexpr double kAmplitude = 0.125893; // -18 dBFS
constexpr double kSettleSeconds = 0.2;
constexpr double kMeasureSeconds = 0.1;
constexpr double kTolerance = 5.0e-4;

double measure (int style, int row, int column)
{
    const auto drive = (float) (row / 32.0);
    const auto character = (float) (-1.0 + column / 2.0);

    qb::color::ModelRack rack;
    rack.preamp[0].prepare (kRate);
    rack.tube[0].prepare (kRate);
    rack.tape[0].prepare (kRate);
    rack.updateAll (drive, character);

    constexpr int block = 256;
    const int skip = (int) (kSettleSeconds * kRate);
    const int total = skip + (int) (kMeasureSeconds * kRate);
    std::vector<float> in (block), wet (block), ref (block);
    std::vector<double> scratch (3072);
    double sinIn = 0.0, cosIn = 0.0, sinOut = 0.0, cosOut = 0.0;
    const double w = 2.0 * 3.14159265358979323846 * kFrequencyHz / kRate;

    for (int pos = 0; pos < total; pos += block)
    {
        for (int i = 0; i < block; ++i)
            in[(size_t) i] = (float) (kAmplitude * std::sin (w * (double) (pos + i)));

        rack.processChannelPrepared (style, 0, in.data(), wet.data(), ref.data(), scratch.data(),
                                     scratch.data() + 256, scratch.data(), block);

        for (int i = 0; i < block; ++i)
        {
            if (pos + i < skip)
                continue;
            const double phase = w * (double) (pos + i);
            sinIn += in[(size_t) i] * std::sin (phase);
            cosIn += in[(size_t) i] * std::cos (phase);
            sinOut += wet[(size_t) i] * std::sin (phase);
            cosOut += wet[(size_t) i] * std::cos (phase);
        }
    }

    return std::sqrt ((sinIn * sinIn + cosIn * cosIn) / (sinOut * sinOut + cosOut * cosOut));
}

// The rows fixed by design, [style][row index][column].
constexpr int kKnownRows[] = {0, 8, 16, 20, 24, 28, 32};
constexpr double kKnown[3][7][5] = {
    {{1.00251818, 1.00268471, 1.00291169, 1.00323737, 1.00373113},
     {1.00549388, 1.00562108, 1.00579309, 1.00604892, 1.0064584},
     {1.03527045, 1.03501511, 1.03465521, 1.03423417, 1.03382802},
     {1.13336396, 1.13198793, 1.13006818, 1.12766206, 1.12486398},
     {1.47302914, 1.4687674, 1.46283162, 1.45531666, 1.44637048},
     {2.22821426, 2.21958256, 2.20756578, 2.19232869, 2.17412019},
     {3.09706306, 3.08431077, 3.06656075, 3.04404998, 3.01713538}},
    {{1.00645506, 1.00629354, 1.0060786, 1.00581455, 1.00550616},
     {1.01076698, 1.01049781, 1.0101409, 1.00970364, 1.00919425},
     {1.03399622, 1.03099704, 1.02698779, 1.02210426, 1.01649773},
     {1.08932984, 1.07739174, 1.06149209, 1.04229951, 1.02056694},
     {1.24559879, 1.21827555, 1.18162453, 1.13708806, 1.08629394},
     {1.53834164, 1.49150705, 1.42885435, 1.35311186, 1.26734233},
     {1.80819213, 1.74699366, 1.66560185, 1.56792915, 1.45836568}},
    {{0.969656169, 0.97273767, 0.972600102, 0.969504833, 0.963097036},
     {0.94054395, 0.943701446, 0.942400873, 0.936451733, 0.925412536},
     {0.888628006, 0.881442606, 0.873733044, 0.865051568, 0.856711686},
     {0.931418955, 0.923118412, 0.922070086, 0.931413531, 0.95680511},
     {1.15890014, 1.16943538, 1.20517254, 1.27581286, 1.39405775},
     {1.69527996, 1.74401534, 1.84677696, 2.01979685, 2.28150511},
     {2.32476544, 2.40851641, 2.57286477, 2.83942795, 3.23248243}},
};

int check()
{
    double worstKnown = 0.0, worstTable = 0.0;
    for (int style = 0; style < 3; ++style)
        for (int r = 0; r < 33; ++r)
            for (int k = 0; k < 5; ++k)
            {
                const double m = measure (style, r, k);
                worstTable =
                    std::max (worstTable, std::abs (qb::color::gainCalibration[style][r][k] / m - 1.0));
                for (int i = 0; i < 7; ++i)
                    if (kKnownRows[i] == r)
                        worstKnown = std::max (worstKnown, std::abs (kKnown[style][i][k] / m - 1.0));
            }

    std::printf ("largest relative difference: design rows %.2e, compiled table %.2e (tolerance %.0e)\n",
                 worstKnown, worstTable, kTolerance);
    return (worstKnown <= kTolerance && worstTable <= kTolerance) ? 0 : 1;
}

void generate()
{
    std::printf ("#include \"modules/color/GainCalibration.h\"\n\n");
    std::printf (
        "// Generated by bench/ColorCalibration.cpp (build/bench/color_calibration > this file): each\n"
        "// model measured alone at 384 kHz with a 1 kHz sine at -18 dBFS; the gain restores the\n"
        "// fundamental's level. The rows 0, 8, 16, 20, 24, 28 and 32 are the design values, which the\n"
        "// measurement reproduces within 5e-4 (color_calibration --check).\n\n");
    std::printf ("namespace qb::color\n{\n// clang-format off\nconst float gainCalibration[3][33][5] = {\n");
    const char* names[] = {"Preamp", "Tube", "Tape"};
    for (int style = 0; style < 3; ++style)
    {
        std::printf ("    { // %s\n", names[style]);
        for (int r = 0; r < 33; ++r)
        {
            int known = -1;
            for (int i = 0; i < 7; ++i)
                if (kKnownRows[i] == r)
                    known = i;

            std::printf ("        {");
            for (int k = 0; k < 5; ++k)
            {
                const double v = known >= 0 ? kKnown[style][known][k] : measure (style, r, k);
                std::printf (" %.9gf%s", v, k < 4 ? "," : "");
            }
            std::printf (" },\n");
        }
        std::printf ("    },\n");
    }
    std::printf ("};\n// clang-format on\n\n} // namespace qb::color\n");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && std::strcmp (argv[1], "--check") == 0)
        return check();

    generate();
    return 0;
}
