#pragma once

#include <array>
#include <type_traits>

namespace qb
{
/** Filter type of a band: the choice index of its "type" parameter. */
enum FilterType : int
{
    Bell = 0,
    LowShelf = 1,
    HighShelf = 2,
    HighPass = 3,
    LowPass = 4,
    Notch = 5,
    BandPass = 6,
    TiltShelf = 7,
};

/** Which channel, or channel sum, a band works on: the choice index of its "placement". */
enum Placement : int
{
    Stereo = 0,
    Left = 1,
    Right = 2,
    Mid = 3,
    Side = 4,
};

/** One band's static parameters for one block. `gain` is the parameter value in dB (the gain
    scale is applied by the filter design); `q` is the effective Q after the proportional-Q rule. */
struct BandState
{
    bool active = false;
    bool bypass = false;
    int type = FilterType::Bell;
    int placement = Placement::Stereo;
    double freq = 1000.0;
    double gain = 0.0;
    double q = 0.7071;
    double shape = 0.5;
    double slope = 12.0;
};

/** One band's dynamic-EQ parameters for one block (times in ms, levels in dB). */
struct BandDynamics
{
    bool dynActive = false;
    double dynRange = 0.0;
    bool dynAuto = true;
    double dynThreshold = -30.0;
    double dynAttack = 20.0;
    double dynRelease = 150.0;
    double freq = 1000.0;
    double q = 0.7071;
};

/** Every EQ parameter of one block as plain values. A default-constructed snapshot holds the
    parameter set's defaults. Copied whole (a plain byte copy) into the graphs' inboxes. */
struct Snapshot
{
    std::array<BandState, 24> bands{};
    double outGainDb = 0.0;
    double gainScale = 1.0;
    std::array<BandDynamics, 24> dynamics{};
};

static_assert (std::is_trivially_copyable_v<Snapshot>);

} // namespace qb
