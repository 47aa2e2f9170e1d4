/*
 * Builds the named cases for each module kind and for the whole rack, and renders one case to raw
 * samples that the tests compare. casesFor gives a subject's table, whose entries start in make
 * and pass through small wrappers that change the rate, block sizes, length or input. render sends
 * a case to renderModule or renderRack, which apply the settings, put each ramp at its start,
 * agree the bus layout and prepare the processor, in that order. Both then hand over to drive,
 * which feeds the generated signal block by block and writes the main channels into the Render.
 * The signal depends on nothing but its arguments, so repeated renders get the same input.
 */
#include "tests/reference/ReferenceRender.h"

#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "modules/attack/ParameterLayout.h"
#include "modules/color/ParameterLayout.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/deess/ParameterLayout.h"
#include "modules/delay/ParameterLayout.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/gate/ParameterLayout.h"
#include "modules/image/ParameterLayout.h"
#include "modules/limit/ParameterLayout.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/support/LayoutParameterSource.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <tuple>
#include <utility>

namespace qb::test::reference
{
namespace
{
using qb::rack::schema::ModuleType;
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

//==============================================================================
// The programme: every 8 ms a new level from a fixed ladder (loud, quiet, silent-ish, peaks),
// each segment a low tone, a mid tone and some broadband noise, every other segment mostly a
// band of noise around 6.5 kHz (sibilance). The key channels use the ladder shifted by three segments.

/** xorshift32: the same numbers on every platform and standard library. */
struct Noise
{
    // Must start non-zero: the shifts and xors turn zero into zero, and the stream would then stay
    // at one value.
    std::uint32_t state;
    // Advances the state and maps it linearly onto -1 to 1. The arithmetic is in double because a
    // float cannot hold all 32 bits of the state; the rounding to float comes last.
    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) ((double) state / 4294967295.0 * 2.0 - 1.0);
    }
};

// At 48 kHz a segment is 384 frames, so the ten steps of the ladder take 3840 frames, or 80 ms,
// before the levels repeat.
constexpr double kSegmentSeconds = 0.008;
// Levels in dB relative to full scale. The number of entries is even, so a given step falls on the
// same kind of segment, plain or noisy, each time round. Changing a value or the count changes the
// input of every case.
constexpr double kLadderDb[] = {-6.0, -1.0, -30.0, -62.0, -14.0, 0.0, -22.0, -48.0, -3.0, -36.0};
constexpr int kLadderLength = (int) (sizeof kLadderDb / sizeof kLadderDb[0]);

// Fills one channel. Time runs on from frame 0 through the whole render, so the tones keep their
// phase across segments and only the level and the mixture jump at a boundary. The peak stays
// below full scale: at most 0.61 in a plain segment and 0.3 * 0.61 + 0.6 = 0.783 in a noisy one,
// before the level, which is never above 0 dB.
void writeProgramme (float* out, int frames, double rate, int channel, int ladderShift)
{
    // Gives each channel its own noise stream. The main channels add 0 and 1 times 7919 to the
    // base, the key channels 9 and 10 times (channel + 3 * 3), so no two of the four share a seed.
    Noise noise{0x9e3779b9u + 7919u * (std::uint32_t) (channel + 3 * ladderShift)};
    // The two channels carry different tones, so a stereo render has real side content and a
    // mix-up of left and right shows up in the comparison.
    const double low = channel == 0 ? 110.0 : 165.0;
    const double mid = channel == 0 ? 1250.0 : 940.0;
    // Rounded to whole frames: 44.1 kHz gives 352.8, so 353. The lower bound of 1 keeps the
    // division below valid at very low rates.
    const int segment = std::max (1, (int) std::lround (kSegmentSeconds * rate));
    for (int i = 0; i < frames; ++i)
    {
        const int s = i / segment;
        // The shift moves the levels but not the choice of plain or noisy segment, which depends
        // on s alone. With shift 0 the noisy segment s = 1 plays at -1 dB; with shift 3 it takes
        // entry 4, which is -14 dB.
        const double level = std::pow (10.0, kLadderDb[(s + ladderShift) % kLadderLength] / 20.0);
        const double t = (double) i / rate;
        constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
        // Draws one noise value per frame here, and a second one below in odd segments. The number
        // and order of draws decide every later sample, so adding, dropping or reordering one
        // changes all the recordings.
        double x = 0.4 * std::sin (twoPi * low * t) + 0.15 * std::sin (twoPi * mid * t) +
                   0.06 * (double) noise.next();
        if (s % 2 == 1) // a band of noise around 6.5 kHz, as sibilance
            x = 0.3 * x + 0.6 * std::sin (twoPi * 6500.0 * t) * (double) noise.next();
        out[i] = (float) (level * x);
    }
}

//==============================================================================
Layout layoutFor (ModuleType type)
{
    // There is no default label, so a compiler that checks enum switches can point out a kind that
    // was added without an entry. The return after the switch covers a value that matches no
    // label.
    switch (type)
    {
        case ModuleType::Eq:
            return qb::plugin::createParameterLayout();
        case ModuleType::Comp:
            return qb::comp::createParameterLayout();
        case ModuleType::DeEss:
            return deess::createParameterLayout();
        case ModuleType::Gate:
            return gate::createParameterLayout();
        case ModuleType::Limit:
            return qb::limit::createParameterLayout();
        case ModuleType::Color:
            return qb::color::createParameterLayout();
        case ModuleType::Image:
            return qb::image::createParameterLayout();
        case ModuleType::Attack:
            return qb::attack::createParameterLayout();
        case ModuleType::Delay:
            return qbdelay_m3::createParameterLayout();
    }
    return {};
}

using Factory = std::unique_ptr<qb::rack::Module> (*) (qb::parameters::ExternalParameterSource*);

// Must pair each kind with the module that reads the parameters of layoutFor for the same kind,
// because renderModule builds the parameter source from one and passes it to the other. A new kind
// needs its entry here too, since renderModule calls the result straight away.
Factory factoryFor (ModuleType type)
{
    switch (type)
    {
        case ModuleType::Eq:
            return qb::rack::makeEqModule;
        case ModuleType::Comp:
            return qb::rack::makeCompModule;
        case ModuleType::DeEss:
            return qb::rack::makeDeEssModule;
        case ModuleType::Gate:
            return qb::rack::makeGateModule;
        case ModuleType::Limit:
            return qb::rack::makeLimitModule;
        case ModuleType::Color:
            return qb::rack::makeColorModule;
        case ModuleType::Image:
            return qb::rack::makeImageModule;
        case ModuleType::Attack:
            return qb::rack::makeAttackModule;
        case ModuleType::Delay:
            return qb::rack::makeDelayModule;
    }
    return nullptr;
}

// Turns a subject name or the id of a rack setting into a module kind. An empty result means that
// the text is not a kind: casesFor and render then treat the subject as unknown, and renderRack
// treats the setting as a parameter.
std::optional<ModuleType> kindOf (const std::string& subject)
{
    return qb::rack::schema::parseTypeKey (juce::String (subject));
}

//==============================================================================
// Case tables. Names are file keys: never rename a case without regenerating the data.

Case make (std::string name, std::vector<Setting> settings, std::vector<Ramp> ramps = {})
{
    // Fields not set here keep the defaults that Case declares, so changing one of those defaults
    // changes each case that does not override it.
    Case c;
    c.name = std::move (name);
    c.settings = std::move (settings);
    c.ramps = std::move (ramps);
    return c;
}

// Sets the rate and the channel count together. Leaving out the count means stereo, even if the
// case passed in was mono.
Case at (Case c, double rate, int channels = 2)
{
    c.sampleRate = rate;
    c.channels = channels;
    return c;
}

// The maximum is also the block size the processor is prepared with. An empty pattern means blocks
// of exactly that size, apart from a shorter last one; a pattern is repeated until the frames run
// out.
Case inBlocks (Case c, int maximumBlock, std::vector<int> pattern = {})
{
    c.maximumBlock = maximumBlock;
    c.blockPattern = std::move (pattern);
    return c;
}

// Sets the length in frames, not in time, so the same number lasts half as long at 96 kHz as at 48
// kHz. Ramps stretch with it, since they run over the whole render.
Case lasting (Case c, int frames)
{
    c.frames = frames;
    return c;
}

// Asks for a generated stereo key signal. It takes effect only in renderModule, and there only for
// a module that has a sidechain bus; the case must also switch the module to that key through its
// own settings.
Case withKey (Case c)
{
    c.externalKey = true;
    return c;
}

// Makes drive place a NaN and both infinities in the input, so the recording also captures how the
// module comes out of them.
Case nonFinite (Case c)
{
    c.nonFiniteInput = true;
    return c;
}

/** The uneven block sizes every kind runs once (a host that splits its blocks). */
const std::vector<int> kOddBlocks{1, 7, 64, 333, 512, 19, 128};

std::vector<Case> eqCases()
{
    using qb::plugin::bandParamId;
    // Static because a setting keeps just the character pointer, and the cases are used after this
    // function has returned. The list is kept between calls, and each call appends its identifiers
    // again.
    static std::vector<std::string> ids; // stable storage for the generated identifiers
    // Builds the identifier of one band parameter, stores it and returns a pointer into the stored
    // string. Literal ids such as "out_gain" need no such storage.
    const auto id = [] (int band, const char* name) -> const char*
    {
        ids.push_back (bandParamId (band, name).toStdString());
        return ids.back().c_str();
    };
    // Reserved before the first identifier is made. If the vector grew later its strings would
    // move, and a short string that keeps its characters inside the object would leave the
    // pointers already handed out dangling.
    ids.reserve (1024);

    // Eight bands of every filter type, each on its own placement, some with dynamics.
    std::vector<Setting> eight;
    // The three arrays are read by band index, and the band index is also the filter type. Band 5,
    // for example, is type 5 at 2500 Hz with -12 dB, slope 12, q 0.5 + 0.6 * 5 = 3.5 and placement
    // 5 % 5 = 0.
    const float freqs[8]{60.0f, 180.0f, 9000.0f, 40.0f, 14000.0f, 2500.0f, 700.0f, 1000.0f};
    const float gains[8]{6.0f, -4.0f, 5.0f, 0.0f, 0.0f, -12.0f, 3.0f, 4.0f};
    const float slopes[8]{12.0f, 12.0f, 24.0f, 48.0f, 96.0f, 12.0f, 36.0f, 12.0f};
    for (int b = 0; b < 8; ++b)
    {
        eight.push_back ({id (b, "active"), 1.0f});
        eight.push_back ({id (b, "type"), (float) b});
        eight.push_back ({id (b, "freq"), freqs[b]});
        eight.push_back ({id (b, "gain"), gains[b]});
        eight.push_back ({id (b, "q"), 0.5f + 0.6f * (float) b});
        eight.push_back ({id (b, "slope"), slopes[b]});
        eight.push_back ({id (b, "placement"), (float) (b % 5)});
    }
    // Copies the static bands and adds dynamics to four of them. The thresholds follow the band
    // number: -40, -30, -15 and -10 dB for bands 0, 2, 5 and 6. Band 5, which cuts by 12 dB, gets
    // a positive range while the others get a negative one, so both directions are rendered.
    auto dynamic = eight;
    for (int b : {0, 2, 5, 6})
    {
        dynamic.push_back ({id (b, "dyn_active"), 1.0f});
        dynamic.push_back ({id (b, "dyn_range"), b == 5 ? 9.0f : -9.0f});
        dynamic.push_back ({id (b, "dyn_threshold"), -40.0f + 5.0f * (float) b});
        dynamic.push_back ({id (b, "dyn_attack"), b == 2 ? 1.0f : 20.0f});
        dynamic.push_back ({id (b, "dyn_release"), b == 6 ? 10.0f : 150.0f});
        dynamic.push_back ({id (b, "dyn_auto"), b == 0 ? 0.0f : 1.0f});
    }
    std::vector<Setting> extreme{
        {id (0, "active"), 1.0f},   {id (0, "freq"), 10.0f},  {id (0, "gain"), 30.0f},
        {id (0, "q"), 40.0f},       {id (1, "active"), 1.0f}, {id (1, "type"), 3.0f},
        {id (1, "freq"), 30000.0f}, {id (1, "slope"), 96.0f}, {id (2, "active"), 1.0f},
        {id (2, "freq"), 20000.0f}, {id (2, "gain"), -30.0f}, {id (2, "q"), 0.025f},
        {id (3, "active"), 1.0f},   {id (3, "type"), 7.0f},   {id (3, "gain"), 30.0f},
        {id (3, "shape"), 1.0f},    {"out_gain", -24.0f},     {"gain_scale", 200.0f}};
    // The ramps in this case touch parameters the eight bands have already set, such as the
    // frequency of band 0. The ramp wins: its start value is applied after the settings, so the 60
    // Hz is replaced by 40 Hz before the processor is prepared.
    auto ramps = eight;
    ramps.push_back ({id (3, "dyn_active"), 0.0f});

    // The identifiers made inside this list go into the same static storage as those above, so the
    // reservation has to cover them as well.
    return {
        make ("default", {}),
        make ("eight-bands", eight),
        inBlocks (make ("eight-bands-odd-blocks", eight), 512, kOddBlocks),
        make ("dynamic-bands", dynamic),
        make ("extreme", extreme),
        inBlocks (make ("ramps", ramps,
                        {{id (0, "freq"), 40.0f, 4000.0f},
                         {id (0, "gain"), -12.0f, 12.0f},
                         {id (7, "q"), 0.1f, 20.0f},
                         {id (2, "shape"), 0.0f, 1.0f},
                         {"gain_scale", 0.0f, 150.0f},
                         {"out_gain", -6.0f, 6.0f}}),
                  64),
        make ("global-bypass-ramp", eight, {{"global_bypass", 0.0f, 1.0f}}),
        at (make ("dynamic-bands-96k-mono", dynamic), 96000.0, 1),
        at (make ("eight-bands-44k1", eight), 44100.0),
    };
}

std::vector<Case> compCases()
{
    // Shared by the plain heavy case, the ramps and the non-finite case. In the ramps case the
    // threshold of -36 dB gives way to the ramp's start of -40 dB, as do the ratio and the attack.
    const std::vector<Setting> heavy{{"threshold_db", -36.0f}, {"ratio", 8.0f},        {"attack_ms", 1.0f},
                                     {"release_ms", 80.0f},    {"release_auto", 0.0f}, {"knee_db", 0.0f},
                                     {"makeup_db", 6.0f}};
    // The two extreme cases push most of their parameters towards opposite ends, while the ramps
    // case moves eight of them at once in blocks of 64 so that each automation step is small.
    std::vector<Case> cases{
        make ("default", {}),
        inBlocks (make ("default-odd-blocks", {}), 512, kOddBlocks),
        make ("heavy-manual-release", heavy),
        make ("extreme-low", {{"threshold_db", -60.0f},
                              {"ratio", 21.0f},
                              {"attack_ms", 0.05f},
                              {"release_ms", 25.0f},
                              {"knee_db", 24.0f},
                              {"makeup_db", 24.0f},
                              {"mix", 50.0f},
                              {"range_db", 0.0f},
                              {"detector_blend", 0.0f},
                              {"stereo_link", 0.0f},
                              {"sc_hp_hz", 500.0f},
                              {"sc_lp_hz", 1000.0f}}),
        make ("extreme-high", {{"threshold_db", 0.0f},
                               {"ratio", 1.0f},
                               {"attack_ms", 250.0f},
                               {"release_ms", 2500.0f},
                               {"makeup_db", -6.0f},
                               {"makeup_auto", 1.0f},
                               {"detector_blend", 100.0f},
                               {"color_amount", 100.0f},
                               {"color_character", 100.0f},
                               {"lookahead_ms", 15.0f}}),
        inBlocks (make ("ramps", heavy,
                        {{"threshold_db", -40.0f, -10.0f},
                         {"ratio", 2.0f, 12.0f},
                         {"attack_ms", 0.2f, 30.0f},
                         {"mix", 100.0f, 40.0f},
                         {"color_amount", 0.0f, 80.0f},
                         {"stereo_link", 100.0f, 0.0f},
                         {"lookahead_ms", 0.0f, 5.0f},
                         {"sc_hp_hz", 20.0f, 300.0f}}),
                  64),
        withKey (make ("external-key", {{"sc_external", 1.0f}, {"threshold_db", -30.0f}})),
        make ("listen", {{"sc_listen", 1.0f}, {"sc_hp_hz", 200.0f}}),
        at (make ("default-mono-96k", {}), 96000.0, 1),
        nonFinite (make ("nonfinite", heavy)),
    };
    // Every style, every HQ factor (each pair of rows shares a style or a factor).
    for (const auto& [style, hq] : {std::pair{0, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}})
        cases.push_back (make ("style" + std::to_string (style) + "-hq" + std::to_string (hq),
                               {{"style", (float) style},
                                {"hq", (float) hq},
                                {"threshold_db", -30.0f},
                                {"color_amount", 50.0f},
                                {"color_character", -40.0f + 40.0f * (float) style}}));
    // The loop above has added six of the nine style and factor pairs, named like "style1-hq1".
    // The character follows the style: -40, 0 and 40 for styles 0, 1 and 2.
    return cases;
}

std::vector<Case> deessCases()
{
    // The ramps case starts from the layout's defaults, with no settings of its own, so the six
    // moving parameters are the only difference from the default sound besides the block size.
    std::vector<Case> cases{
        lasting (make ("default", {}), 9600),
        inBlocks (make ("default-odd-blocks", {}), 512, kOddBlocks),
        make ("extreme-low", {{"threshold_db", -60.0f},
                              {"lookahead_ms", 0.0f},
                              {"range_db", 24.0f},
                              {"release_ms", 20.0f},
                              {"character", 0.0f},
                              {"attack_ms", 0.1f},
                              {"stereo_link", 0.0f},
                              {"output_db", -12.0f}}),
        make ("extreme-high", {{"threshold_db", 0.0f},
                               {"release_ms", 500.0f},
                               {"attack_ms", 20.0f},
                               {"mix", 0.5f},
                               {"output_db", 12.0f}}),
        inBlocks (make ("ramps", {},
                        {{"threshold_db", -70.0f, -30.0f},
                         {"range_db", 3.0f, 24.0f},
                         {"character", 1.0f, 0.0f},
                         {"band_lo_hz", 3000.0f, 6000.0f},
                         {"stereo_link", 1.0f, 0.2f},
                         {"mix", 1.0f, 0.6f}}),
                  64),
        at (make ("default-mono-44k1", {}), 44100.0, 1),
        at (make ("default-96k", {{"threshold_db", -60.0f}}), 96000.0),
    };
    // Every pair of two of the three mode switches appears once.
    for (const auto& [detect, band, channel] : {std::tuple{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}})
        cases.push_back (lasting (
            make ("modes-" + std::to_string (detect) + std::to_string (band) + std::to_string (channel),
                  {{"detect_mode", (float) detect},
                   {"band_mode", (float) band},
                   {"channel_mode", (float) channel},
                   {"threshold_db", -58.0f}}),
            6144));
    // The four mode cases are named by their digits in the order detect, band, channel:
    // "modes-011" is detect 0, band 1, channel 1. Four runs are enough to cover each pair of
    // values, where the full product would need eight.
    return cases;
}

std::vector<Case> gateCases()
{
    // The ramps case fixes the hold at 1 ms and the external-key case at 2 ms, both shorter than
    // the 8 ms segments of the input, so the hold can run out within a quiet segment.
    std::vector<Case> cases{
        make ("default", {}),
        inBlocks (make ("default-odd-blocks", {}), 512, kOddBlocks),
        make ("extreme-low", {{"threshold_db", -80.0f},
                              {"ratio", 1.0f},
                              {"range_db", 0.0f},
                              {"knee_db", 0.0f},
                              {"attack_ms", 0.0f},
                              {"hold_ms", 0.0f},
                              {"release_ms", 1.0f},
                              {"lookahead_ms", 0.0f},
                              {"sc_lo_hz", 20.0f},
                              {"sc_gain_db", -24.0f},
                              {"hysteresis_db", 0.0f},
                              {"output_db", -12.0f}}),
        make ("extreme-high", {{"threshold_db", -10.0f},
                               {"ratio", 100.0f},
                               {"range_db", 100.0f},
                               {"knee_db", 30.0f},
                               {"attack_ms", 1000.0f},
                               {"hold_ms", 250.0f},
                               {"release_ms", 5000.0f},
                               {"lookahead_ms", 10.0f},
                               {"sc_lo_hz", 2000.0f},
                               {"sc_gain_db", 24.0f},
                               {"hysteresis_db", 12.0f},
                               {"output_db", 12.0f}}),
        inBlocks (make ("ramps", {{"hold_ms", 1.0f}},
                        {{"threshold_db", -30.0f, -4.0f},
                         {"range_db", 10.0f, 80.0f},
                         {"release_ms", 5.0f, 400.0f},
                         {"sc_gain_db", -6.0f, 6.0f},
                         {"lookahead_ms", 0.0f, 6.0f}}),
                  64),
        withKey (make ("external-key", {{"sc_source", 1.0f}, {"threshold_db", -8.0f}, {"hold_ms", 2.0f}})),
        at (make ("default-mono-96k", {}), 96000.0, 1),
    };
    // Covers each release slope once and both detector modes, without the full product. The first
    // element spells out std::pair because the type of the list is deduced from it; the bare
    // braces after it could not supply one.
    for (const auto& [detect, slope] : {std::pair{0, 0}, {1, 1}, {0, 2}})
        cases.push_back (make ("detect" + std::to_string (detect) + "-slope" + std::to_string (slope),
                               {{"detect_mode", (float) detect},
                                {"release_slope", (float) slope},
                                {"threshold_db", -7.0f},
                                {"hold_ms", 0.0f},
                                {"attack_ms", 0.3f},
                                {"release_ms", 12.0f}}));
    return cases;
}

std::vector<Case> limitCases()
{
    // The long case runs for 12000 frames, which is more than three rounds of the ladder at 48
    // kHz, so a release that depends on earlier level changes has several rounds to act on.
    std::vector<Case> cases{
        make ("default", {}),
        inBlocks (make ("default-odd-blocks", {{"threshold", -12.0f}}), 512, kOddBlocks),
        make ("extreme-low", {{"in_gain", 12.0f},
                              {"threshold", -30.0f},
                              {"out_ceiling", -30.0f},
                              {"release", 1.0f},
                              {"auto_release", 0.0f},
                              {"stereo_link", 0.0f}}),
        make ("extreme-high", {{"in_gain", -12.0f},
                               {"threshold", 0.0f},
                               {"out_ceiling", 0.0f},
                               {"release", 1000.0f},
                               {"link", 0.0f}}),
        make ("manual-release-half-link",
              {{"threshold", -10.0f}, {"release", 30.0f}, {"auto_release", 0.0f}, {"stereo_link", 50.0f}}),
        inBlocks (make ("ramps", {},
                        {{"threshold", -3.0f, -20.0f},
                         {"in_gain", 0.0f, 6.0f},
                         {"out_ceiling", -0.3f, -6.0f},
                         {"release", 10.0f, 400.0f},
                         {"stereo_link", 100.0f, 20.0f}}),
                  64),
        at (make ("default-mono-44k1", {{"threshold", -8.0f}}), 44100.0, 1),
        lasting (make ("long-auto-release", {{"threshold", -14.0f}}), 12000),
        nonFinite (make ("nonfinite", {{"threshold", -12.0f}, {"stereo_link", 60.0f}})),
    };
    // Pairs each style with factor 0 and then samples the higher factors, six cases instead of
    // nine.
    for (const auto& [style, hq] : {std::pair{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {1, 2}})
    {
        auto c = make ("style" + std::to_string (style) + "-hq" + std::to_string (hq),
                       {{"style", (float) style}, {"hq", (float) hq}, {"threshold", -9.0f}});
        // The one pair with factor 2 also runs at 96 kHz. Its name, "style1-hq2", does not show
        // the rate, so the pair and this condition have to be changed together.
        cases.push_back (hq == 2 ? at (c, 96000.0) : c);
    }
    return cases;
}

std::vector<Case> colorCases()
{
    // A setting with many stages active at once, reused below at several rates, for each style and
    // with non-finite input. It leaves the style out, so the loop below can append one without a
    // duplicate.
    const std::vector<Setting> busy{{"drive", 0.8f},      {"character", 0.5f}, {"dynamics", 0.6f},
                                    {"dynamicsOn", 1.0f}, {"tone", -0.4f},     {"lowCutOn", 1.0f},
                                    {"lowCutHz", 120.0f}, {"highCutOn", 1.0f}, {"highCutHz", 9000.0f},
                                    {"compensate", 1.0f}, {"mix", 0.8f}};
    // The 22.05 kHz case takes the same path as the others. Preparing a processor reports no
    // error, so whatever the module puts out at that rate is what gets recorded and compared.
    std::vector<Case> cases{
        make ("default", {}),
        inBlocks (make ("default-odd-blocks", {}), 512, kOddBlocks),
        at (make ("default-mono", {}), 48000.0, 1),
        make ("extreme-low", {{"drive", 0.0f},
                              {"character", -1.0f},
                              {"dynamics", -1.0f},
                              {"dynamicsOn", 1.0f},
                              {"tone", -1.0f},
                              {"mix", 0.0f},
                              {"outputDb", -18.0f},
                              {"inputDb", -18.0f},
                              {"lowCutOn", 1.0f},
                              {"highCutOn", 1.0f},
                              {"highCutHz", 3000.0f}}),
        make ("extreme-high", {{"drive", 1.0f},
                               {"character", 1.0f},
                               {"dynamics", 1.0f},
                               {"dynamicsOn", 1.0f},
                               {"tone", 1.0f},
                               {"outputDb", 18.0f},
                               {"inputDb", 18.0f},
                               {"lowCutOn", 1.0f},
                               {"lowCutHz", 350.0f},
                               {"autoGain", 1.0f}}),
        make ("style-switches", busy, {{"style", 0.0f, 2.0f}}),
        make ("bypass-ramp", busy, {{"bypass", 0.0f, 1.0f}}),
        at (make ("busy-mono-96k", busy), 96000.0, 1),
        at (make ("busy-192k", busy), 192000.0),
        at (make ("busy-44k1", busy), 44100.0),
        at (make ("unsupported-rate", busy), 22050.0),
    };
    // Gives each style three cases: steady, automated in blocks of 64, and with non-finite input.
    // In the automated case the ramp starts replace the matching values of the shared settings, so
    // the drive begins at 0.1 and not at 0.8.
    for (int style = 0; style < 3; ++style)
    {
        const auto s = std::to_string (style);
        auto styled = busy;
        styled.push_back ({"style", (float) style});
        cases.push_back (make ("style" + s, styled));
        cases.push_back (inBlocks (make ("style" + s + "-drive-automated", styled,
                                         {{"drive", 0.1f, 1.0f},
                                          {"character", -0.8f, 0.8f},
                                          {"tone", 0.5f, -0.5f},
                                          {"lowCutHz", 30.0f, 300.0f},
                                          {"highCutHz", 18000.0f, 4000.0f},
                                          {"mix", 1.0f, 0.5f},
                                          {"inputDb", 0.0f, 6.0f},
                                          {"outputDb", 0.0f, -6.0f}}),
                                   64));
        cases.push_back (nonFinite (make ("style" + s + "-nonfinite", styled)));
    }
    return cases;
}

std::vector<Case> imageCases()
{
    // Width is tried at 0 and 2 and balance at -1 and 1, with the ramps passing through the middle
    // of both. The mono case sets a width as well, which shows what the module does with it on a
    // single channel.
    return {
        make ("default", {}),
        inBlocks (make ("default-odd-blocks", {{"width", 1.6f}}), 512, kOddBlocks),
        make ("extreme-low", {{"width", 0.0f}, {"monoHz", 20.0f}, {"balance", -1.0f}}),
        make ("extreme-high", {{"width", 2.0f}, {"monoHz", 500.0f}, {"balance", 1.0f}}),
        inBlocks (
            make ("ramps", {}, {{"width", 0.2f, 1.8f}, {"monoHz", 40.0f, 400.0f}, {"balance", -0.6f, 0.6f}}),
            64),
        make ("bypass-ramp", {{"width", 1.5f}}, {{"bypass", 0.0f, 1.0f}}),
        at (make ("wide-96k", {{"width", 1.4f}}), 96000.0),
        at (make ("mono", {{"width", 1.4f}}), 48000.0, 1),
    };
}

std::vector<Case> attackCases()
{
    // Neighbouring bands get opposite treatment: even bands have attack 0.6 and sustain -0.4, odd
    // ones -0.5 and 0.7. The sensitivity rises from 0.25 to 1.0 over the four bands, so swapping
    // two bands would change the output.
    std::vector<Setting> shaped;
    for (int b = 0; b < 4; ++b)
    {
        shaped.push_back ({qb::attack::kAttackIds[b], b % 2 == 0 ? 0.6f : -0.5f});
        shaped.push_back ({qb::attack::kSustainIds[b], b % 2 == 0 ? -0.4f : 0.7f});
        shaped.push_back ({qb::attack::kSensIds[b], 0.25f * (float) (b + 1)});
    }
    std::vector<Setting> extreme;
    for (int b = 0; b < 4; ++b)
    {
        extreme.push_back ({qb::attack::kAttackIds[b], 1.0f});
        extreme.push_back ({qb::attack::kSustainIds[b], -1.0f});
        extreme.push_back ({qb::attack::kSensIds[b], 1.0f});
    }
    extreme.push_back ({"split1", 40.0f});
    extreme.push_back ({"split2", 2500.0f});
    extreme.push_back ({"split3", 14000.0f});
    // Keeps the shaping values of all four bands and switches off the second and the fourth, so a
    // band that ignored its switch would be heard.
    auto bandsOff = shaped;
    bandsOff.push_back ({qb::attack::kOnIds[1], 0.0f});
    bandsOff.push_back ({qb::attack::kOnIds[3], 0.0f});
    // In the ramps case the first two splits cross: one rises from 60 to 400 Hz while the other
    // falls from 2400 to 300 Hz, and they meet near 386 Hz about 96 percent of the way through.
    // The last blocks therefore ask for a first split above the second.
    return {
        make ("default", {}),
        make ("shaped", shaped),
        inBlocks (make ("shaped-odd-blocks", shaped), 512, kOddBlocks),
        make ("extreme", extreme),
        make ("bands-off", bandsOff),
        inBlocks (make ("ramps", shaped,
                        {{"split1", 60.0f, 400.0f},
                         {"split2", 2400.0f, 300.0f},
                         {qb::attack::kAttackIds[2], -1.0f, 1.0f},
                         {"mix", 1.0f, 0.3f}}),
                  64),
        make ("bypass-ramp", shaped, {{"bypass", 0.0f, 1.0f}}),
        at (make ("shaped-mono-96k", shaped), 96000.0, 1),
    };
}

std::vector<Case> delayCases()
{
    // Short times so the echoes and their feedback fall inside the render.
    const std::vector<Setting> shortTime{
        {"sync", 0.0f}, {"time_ms", 23.0f}, {"feedback_pct", 70.0f}, {"mix_pct", 50.0f}};
    // In the case that switches voice and mode, both ramps run from 0 to 2 with the same fraction,
    // so the two values stay equal throughout. The unequal pairs come from the loop below.
    std::vector<Case> cases{
        make ("default", {}),
        inBlocks (make ("short-odd-blocks", shortTime), 512, kOddBlocks),
        make ("extreme-low", {{"sync", 0.0f},
                              {"time_ms", 1.0f},
                              {"feedback_pct", 0.0f},
                              {"mix_pct", 100.0f},
                              {"drive_pct", 0.0f},
                              {"low_cut_hz", 20.0f},
                              {"high_cut_hz", 20000.0f},
                              {"width_pct", 0.0f},
                              {"duck_pct", 0.0f},
                              {"motion_pct", 0.0f},
                              {"age_pct", 0.0f},
                              {"lr_offset_pct", -50.0f}}),
        make ("extreme-high", {{"sync", 0.0f},
                               {"time_ms", 31.0f},
                               {"feedback_pct", 100.0f},
                               {"mix_pct", 100.0f},
                               {"drive_pct", 100.0f},
                               {"low_cut_hz", 2000.0f},
                               {"high_cut_hz", 3000.0f},
                               {"width_pct", 150.0f},
                               {"duck_pct", 100.0f},
                               {"motion_pct", 100.0f},
                               {"motion_rate_hz", 1.5f},
                               {"age_pct", 100.0f},
                               {"lr_offset_pct", 50.0f},
                               {"tilt_db", 6.0f}}),
        inBlocks (make ("ramps", shortTime,
                        {{"time_ms", 15.0f, 60.0f},
                         {"feedback_pct", 20.0f, 90.0f},
                         {"drive_pct", 0.0f, 80.0f},
                         {"width_pct", 100.0f, 40.0f},
                         {"low_cut_hz", 40.0f, 600.0f},
                         {"motion_pct", 0.0f, 60.0f},
                         {"mix_pct", 30.0f, 80.0f}}),
                  64),
        make ("bypass-ramp", shortTime, {{"bypass", 0.0f, 1.0f}}),
        lasting (
            make ("voice-and-mode-switches", shortTime, {{"voice", 0.0f, 2.0f}, {"stereo_mode", 0.0f, 2.0f}}),
            8192),
        lasting (make ("dual-grit", {{"time_note", 0.0f},
                                     {"time_note_r", 2.0f},
                                     {"dual", 1.0f},
                                     {"drive_character", 1.0f},
                                     {"drive_pct", 70.0f},
                                     {"feedback_pct", 60.0f},
                                     {"tilt_db", -4.0f}}),
                 8192),
        lasting (make ("synced-short-note", {{"time_note", 0.0f}, {"feedback_pct", 60.0f}}), 8192),
        at (make ("short-mono-96k", shortTime), 96000.0, 1),
        nonFinite (make ("short-nonfinite", shortTime)),
    };
    // Six of the nine pairs, chosen so that each voice and each mode appears twice, with different
    // partners. Motion and age are turned up so that these stages take part in each of them.
    for (const auto& [voice, mode] : {std::pair{0, 0}, {1, 1}, {2, 2}, {0, 2}, {2, 1}, {1, 0}})
    {
        auto settings = shortTime;
        settings.push_back ({"voice", (float) voice});
        settings.push_back ({"stereo_mode", (float) mode});
        settings.push_back ({"motion_pct", 40.0f});
        settings.push_back ({"age_pct", 50.0f});
        cases.push_back (make ("voice" + std::to_string (voice) + "-mode" + std::to_string (mode), settings));
    }
    return cases;
}

// The number beside a kind key is not used; its presence alone adds the module. Kind keys come
// first in the list because renderRack works through the settings in order, and a module is then
// in the rack before its parameters are set.
std::vector<Case> rackCases()
{
    // Rack settings name host parameters ("rack.power.comp", "comp.threshold_db"); a setting
    // whose id is a kind key ("image") adds that module first.
    return {
        make ("factory-session", {}),
        inBlocks (make ("factory-session-64", {}), 64),
        inBlocks (make ("factory-chain-powered-64",
                        {{"rack.power.color", 1.0f}, {"rack.power.comp", 1.0f}, {"rack.power.limit", 1.0f}}),
                  64),
        inBlocks (make ("full-rack-powered-64",
                        {{"deess", 1.0f},
                         {"gate", 1.0f},
                         {"image", 1.0f},
                         {"attack", 1.0f},
                         {"rack.power.color", 1.0f},
                         {"rack.power.comp", 1.0f},
                         {"rack.power.limit", 1.0f},
                         {"rack.power.deess", 1.0f},
                         {"rack.power.gate", 1.0f},
                         {"rack.power.image", 1.0f},
                         {"rack.power.attack", 1.0f}},
                        {{"comp.threshold_db", -30.0f, -10.0f}, {"color.drive", 0.2f, 0.9f}}),
                  64),
        make ("power-glides", {}, {{"rack.power.comp", 0.0f, 1.0f}, {"rack.power.color", 1.0f, 0.0f}}),
    };
}

//==============================================================================
// Rendering.

struct Blocks
{
    // A reference, so the case must outlive this object.
    const Case& c;
    // Counts the blocks by walking through them with size, exactly as drive does. The ramps need
    // the count in advance, and counting by another rule could keep them from landing on their end
    // value in the last block.
    int total() const
    {
        int count = 0;
        for (int start = 0, k = 0; start < c.frames; ++k)
        {
            start += size (k, start);
            ++count;
        }
        return count;
    }
    // Length of block k, limited by the prepared maximum and by the frames left. With the uneven
    // pattern and 1200 frames, one round uses 1064 frames, then 1, 7 and 64 follow, and the
    // eleventh block gets the 64 that are left instead of 333. Maximum and pattern entries must be
    // at least 1, or the walk would not advance.
    int size (int k, int start) const
    {
        const int wanted =
            c.blockPattern.empty() ? c.maximumBlock : c.blockPattern[(size_t) k % c.blockPattern.size()];
        return std::min ({wanted, c.maximumBlock, c.frames - start});
    }
};

// Value of a ramp during one block, linear over the block number and not over time, so uneven
// blocks give uneven slopes. Five blocks from 40 to 4000 give 40, 1030, 2020, 3010 and 4000. A
// render of a single block uses the end value, which also avoids dividing by zero.
float rampValue (const Ramp& r, int block, int blocks)
{
    const float t = blocks > 1 ? (float) block / (float) (blocks - 1) : 1.0f;
    return r.from + t * (r.to - r.from);
}

/** Drives a prepared processor through the case: automation before every block, the
    programme in, the main channels out. `setParameter` returns false for an unknown id. */
juce::Result drive (juce::AudioProcessor& p, const Case& c, bool sidechain,
                    const std::function<bool (const char*, float)>& setParameter, Render& out)
{
    // Channels lie one after the other, so frame f of channel ch is at ch * frames + f. The output
    // and the key use the same order.
    auto input = programme (c.channels, c.frames, c.sampleRate);
    if (c.nonFiniteInput)
    {
        // Start of the last channel. In stereo the infinity goes to the right channel and the
        // other two values to the left; in mono the offset is 0 and all three share the channel.
        // At 4096 frames they sit at 1024, 2048 and 3072, which leaves room to recover in between.
        const auto last = (size_t) (c.channels - 1) * (size_t) c.frames;
        input[(size_t) c.frames / 4] = std::numeric_limits<float>::quiet_NaN();
        input[last + (size_t) c.frames / 2] = std::numeric_limits<float>::infinity();
        input[(size_t) c.frames * 3 / 4] = -std::numeric_limits<float>::infinity();
    }
    // The key always has two channels, even beside a mono main bus, which matches the stereo
    // sidechain layout that renderModule asks for.
    const auto key = sidechain ? programme (2, c.frames, c.sampleRate, true) : std::vector<float>{};
    const int busChannels = c.channels + (sidechain ? 2 : 0);

    out.channels = c.channels;
    out.frames = c.frames;
    // The output starts as a copy of the input and is processed in place: each block is read from
    // here and then overwritten with the result, and no frame is read again after that.
    out.samples = input;

    const Blocks blocks{c};
    const int blockCount = blocks.total();
    // Allocated once at the largest block size. The loop only makes views of it, so the processor
    // sees buffers of exactly n frames, as it would from a host.
    juce::AudioBuffer<float> scratch (busChannels, c.maximumBlock);
    juce::MidiBuffer midi;
    for (int start = 0, k = 0; start < c.frames; ++k)
    {
        const int n = blocks.size (k, start);
        // Parameters move before the block they apply to and then hold until the next one. This is
        // why most cases with several ramps use blocks of 64: larger blocks would turn the ramps
        // into coarse steps.
        for (const auto& r : c.ramps)
            if (!setParameter (r.id, rampValue (r, k, blockCount)))
                return juce::Result::fail (juce::String ("unknown ramp parameter ") + r.id);

        // Refers to the scratch memory without copying. It stays within bounds because size never
        // returns more than the maximum block.
        juce::AudioBuffer<float> view (scratch.getArrayOfWritePointers(), busChannels, 0, n);
        for (int ch = 0; ch < c.channels; ++ch)
            view.copyFrom (ch, 0, out.samples.data() + (size_t) ch * (size_t) c.frames + (size_t) start, n);
        // The key follows the main channels, because the sidechain is the second input bus and a
        // JUCE buffer holds the buses in order. Without a sidechain this loop does not run.
        for (int ch = 0; ch < busChannels - c.channels; ++ch)
            view.copyFrom (c.channels + ch, 0, key.data() + (size_t) ch * (size_t) c.frames + (size_t) start,
                           n);

        p.processBlock (view, midi);

        // Copies back the main channels only; whatever the processor leaves in the key channels is
        // dropped.
        for (int ch = 0; ch < c.channels; ++ch)
            std::copy (view.getReadPointer (ch), view.getReadPointer (ch) + n,
                       out.samples.data() + (size_t) ch * (size_t) c.frames + (size_t) start);
        start += n;
    }
    return juce::Result::ok();
}

// Renders one module on its own, with a parameter source in place of the rack. An unknown
// identifier or a refused layout returns a failure before any audio runs, so a mistyped table
// entry cannot pass as a render with default values.
juce::Result renderModule (ModuleType type, const Case& c, Render& out)
{
    // Declared before the module that receives its address, so it is destroyed after the module.
    qb::test::LayoutParameterSource source (layoutFor (type));
    const auto set = [&source] (const char* id, float plain)
    {
        auto* p = source.findParameter (id);
        if (p == nullptr)
            return false;
        // Tables hold plain units and the parameter wants 0 to 1. JUCE snaps the plain value to
        // the parameter's legal range on the way, so a value outside the range renders as the
        // nearest limit and is not reported.
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
        return true;
    };
    // Applied before the module is created, so it is built and prepared with the case's values in
    // place and does not have to move there from the defaults during the first blocks. A repeated
    // id takes its last value.
    for (const auto& s : c.settings)
        if (!set (s.id, s.plain))
            return juce::Result::fail (juce::String ("unknown parameter ") + s.id);
    // Puts each ramp at its start before preparation. The first of several blocks then sets the
    // same value again, and the render does not open with a jump.
    for (const auto& r : c.ramps)
        if (!set (r.id, r.from))
            return juce::Result::fail (juce::String ("unknown ramp parameter ") + r.id);

    auto module = factoryFor (type) (&source);
    auto& p = *module->processor();
    const auto main = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    auto layout = p.getBusesLayout();
    // Both lists are rebuilt from empty so that the main bus takes the case's channel count
    // whatever the module's default layout was.
    layout.inputBuses.clearQuick();
    layout.outputBuses.clearQuick();
    layout.inputBuses.add (main);
    layout.outputBuses.add (main);
    const bool sidechain = module->hasSidechainBus() && c.externalKey;
    // A module with a sidechain bus needs an entry for it even when unused, because JUCE refuses a
    // layout whose number of buses differs from the processor's. The disabled set keeps the bus
    // and gives it no channels.
    if (module->hasSidechainBus())
        layout.inputBuses.add (sidechain ? juce::AudioChannelSet::stereo()
                                         : juce::AudioChannelSet::disabled());
    if (!p.setBusesLayout (layout))
        return juce::Result::fail ("bus layout refused");
    // Stores the rate and block size in the processor before preparation; prepareToPlay does not
    // do so itself, and code that asks the processor for its sample rate would get an old value.
    p.setRateAndBufferSizeDetails (c.sampleRate, c.maximumBlock);
    p.prepareToPlay (c.sampleRate, c.maximumBlock);

    auto result = drive (p, c, sidechain, set, out);
    // Runs whether or not drive succeeded; the result is kept and returned afterwards.
    p.releaseResources();
    return result;
}

// Renders through the complete rack, using its host parameters. It follows the steps of
// renderModule, but settings may also add modules, and no key is ever fed, so a request for one in
// the case has no effect here.
juce::Result renderRack (const Case& c, Render& out)
{
    qb::rack::RackV3Processor rack;
    // Searches the rack's parameter list afresh on each call, so it does not rely on pointers
    // taken before a module was added. Parameters that are not ranged are skipped, because they
    // have no conversion from plain units.
    const auto find = [&rack] (const char* id) -> juce::RangedAudioParameter*
    {
        for (auto* candidate : rack.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate);
                ranged != nullptr && ranged->getParameterID() == id)
                return ranged;
        return nullptr;
    };
    const auto set = [&find] (const char* id, float plain)
    {
        auto* p = find (id);
        if (p == nullptr)
            return false;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
        return true;
    };

    for (const auto& s : c.settings)
    {
        // Kinds are tested first: "image" adds a module, while "rack.power.image" is no kind key
        // and goes on to the parameter lookup. The modules are added in the order in which the
        // case lists them.
        if (auto type = kindOf (s.id))
        {
            if (!rack.addModule (*type))
                return juce::Result::fail (juce::String ("could not add ") + s.id);
            continue;
        }
        if (!set (s.id, s.plain))
            return juce::Result::fail (juce::String ("unknown parameter ") + s.id);
    }
    for (const auto& r : c.ramps)
        if (!set (r.id, r.from))
            return juce::Result::fail (juce::String ("unknown ramp parameter ") + r.id);

    juce::AudioProcessor::BusesLayout layout;
    const auto main = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (main);
    // The rack's second input stays in the layout but is switched off, which agrees with the false
    // passed to drive below: the buffer then holds the main channels and nothing else.
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (main);
    if (!rack.setBusesLayout (layout))
        return juce::Result::fail ("bus layout refused");
    rack.setRateAndBufferSizeDetails (c.sampleRate, c.maximumBlock);
    rack.prepareToPlay (c.sampleRate, c.maximumBlock);
    auto result = drive (rack, c, false, set, out);
    rack.releaseResources();
    return result;
}
} // namespace

//==============================================================================
const std::vector<std::string>& subjects()
{
    // These names are the gtest parameter names, the first part of each "subject/case" key and the
    // text from which the module kind is parsed. They must therefore be valid kind keys, apart
    // from "rack", and contain only letters, digits and underscores, as gtest requires.
    static const std::vector<std::string> names{"eq",    "comp",  "deess",  "gate",  "limit",
                                                "color", "image", "attack", "delay", "rack"};
    return names;
}

// Builds the table anew on each call. An unknown subject gives an empty list and no error, which
// the recording test catches by requiring at least one case.
std::vector<Case> casesFor (const std::string& subject)
{
    // Tested before the kinds because the rack is not a module kind and has its own table.
    if (subject == "rack")
        return rackCases();
    const auto type = kindOf (subject);
    if (!type)
        return {};
    switch (*type)
    {
        case ModuleType::Eq:
            return eqCases();
        case ModuleType::Comp:
            return compCases();
        case ModuleType::DeEss:
            return deessCases();
        case ModuleType::Gate:
            return gateCases();
        case ModuleType::Limit:
            return limitCases();
        case ModuleType::Color:
            return colorCases();
        case ModuleType::Image:
            return imageCases();
        case ModuleType::Attack:
            return attackCases();
        case ModuleType::Delay:
            return delayCases();
    }
    return {};
}

// Generates the test signal, one channel after the other. The key variant keeps the tones but
// starts the ladder three steps later, so it opens at -62 dB where the main signal opens at -6 dB,
// and a detector listening to the wrong input gives a different result.
std::vector<float> programme (int channels, int frames, double sampleRate, bool keyChannel)
{
    std::vector<float> out ((size_t) channels * (size_t) frames);
    for (int ch = 0; ch < channels; ++ch)
        writeProgramme (out.data() + (size_t) ch * (size_t) frames, frames, sampleRate, ch,
                        keyChannel ? 3 : 0);
    return out;
}

// Renders one case into out. Its contents are meaningful only when the result is ok: a failure may
// leave it untouched or, if a ramp is refused inside drive, partly filled with input.
juce::Result render (const std::string& subject, const Case& c, Render& out)
{
    if (subject == "rack")
        return renderRack (c, out);
    if (const auto type = kindOf (subject))
        return renderModule (*type, c, out);
    return juce::Result::fail ("unknown subject " + juce::String (subject));
}

} // namespace qb::test::reference
