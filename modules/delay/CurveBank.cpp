#include "modules/delay/CurveBank.h"

#include <cmath>

namespace qbdelay_m2::aa
{
namespace packed
{
const std::array<Pair, 7> outerUp { {
    { 0.0457281476240411, 0.9989539211160117 },
    { 0.3325011095789973, 0.9431028640222213 },
    { 0.6632020200404481, 0.7484404322405691 },
    { 0.9338558030875347, 0.35764974351719675 },
    { 0.16808754441343074, 0.9857720717342543 },
    { 0.5044857477253322, 0.8634200196545094 },
    { 0.8037808662021725, 0.5949254735893112 },
} };

const std::array<Pair, 7> innerUp = outerUp;

const std::array<Pair, 6> outerDown { {
    { 0.054217526478795686, 0.9985291482078538 },
    { 0.38308733089760816, 0.9237121288063329 },
    { 0.7487209474667138, 0.6628853164935299 },
    { 0.19679797212200015, 0.9804440617224673 },
    { 0.5731364150296908, 0.8194599744741013 },
    { 0.9142937109121604, 0.40505186110503416 },
} };

const std::array<Pair, 8> innerDown { {
    { 0.032155645854916454, 0.9994828735090132 },
    { 0.2491579108364976, 0.9684628725283034 },
    { 0.5404473798019396, 0.8413778162415497 },
    { 0.8074738504337031, 0.5899033656997988 },
    { 0.12131532047979295, 0.9926140201584229 },
    { 0.39445721217381147, 0.9189143092597076 },
    { 0.6783496582519113, 0.7347392334343499 },
    { 0.9340219597943215, 0.3572155912332998 },
} };

const std::array<Pair, 8> guardA { {
    { -0.5045757485017557, 0.8633674270101195 },
    { 0.0, 0.0 },
    { -0.5356663088630256, 0.8444297516947414 },
    { 0.4961286276279786, 0.8682490338872595 },
    { -0.3012184054933484, 0.953555175220724 },
    { 0.8078710661857567, 0.5893592626047968 },
    { -0.23241801634941556, 0.9726159908588712 },
    { 0.9699536068468989, 0.2432899516274202 },
} };

const std::array<Pair, 6> guardB { {
    { -0.7125167222337131, 0.7016551293445425 },
    { 0.32771666691913, 0.9447760508298233 },
    { -0.39087276376832275, 0.9204447199817564 },
    { 0.6716438108956975, 0.740874207462836 },
    { -0.2530288929128079, 0.9674587222974941 },
    { 0.9021512783724319, 0.43141983140459345 },
} };
} // namespace packed

namespace
{
using Values = CurveBank::Values;

constexpr double kK = 1099511627775.0 / 1099511627776.0;  // (2^40 - 1) / 2^40
constexpr double kH = 1099511627775.0 / 2199023255552.0;  // (2^40 - 1) / 2^41

inline double flush (double v) noexcept { return std::abs (v) < 1e-30 ? 0.0 : v; } // denormal guard

/** First-order normalised-lattice allpass over the four signals. */
inline void firstOrder (Values& v, const packed::Pair& row, double* z) noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        const auto zi = flush (z[i]);
        const auto x = v[(size_t) i];
        v[(size_t) i] = row.s * x + row.c * zi;
        z[i] = row.c * x - row.s * zi;
    }
}

/** Second-order nested lattice section: an outer row around an inner row. */
inline void secondOrder (Values& v, const packed::Pair& outer, const packed::Pair& innerRow, double* zo,
                         double* zi) noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        const auto x = v[(size_t) i];
        const auto o = flush (zo[i]);
        const auto n = flush (zi[i]);
        const auto f = outer.c * x - outer.s * o;
        v[(size_t) i] = outer.c * o + outer.s * x;
        zi[i] = innerRow.c * f - innerRow.s * n;
        zo[i] = innerRow.c * n + innerRow.s * f;
    }
}

inline double curve (double x, double amount) noexcept
{
    if (! (amount > 0.0))
        return x;
    const auto q = std::abs (std::tanh (amount * x) / amount);
    const auto m = std::abs (x);
    if (! (q < m)) // also keeps x when the quotient is NaN
        return x;
    return x < 0.0 ? -q : q;
}
} // namespace

template <std::size_t N>
Values CurveBank::branch (Values values, const std::array<packed::Pair, N>& table, double* memories,
                          std::size_t first, std::size_t last) noexcept
{
    for (auto row = first; row < last; ++row)
        firstOrder (values, table[row], memories + 4 * row);
    return values;
}

Values CurveBank::inner (const Values& input, double amount) noexcept
{
    auto even = branch (input, packed::innerUp, &innerUpMem[0][0], 0, 4);
    auto odd = branch (input, packed::innerUp, &innerUpMem[0][0], 4, 7);
    for (int i = 0; i < 4; ++i)
    {
        even[(size_t) i] = curve (even[(size_t) i], amount);
        odd[(size_t) i] = curve (odd[(size_t) i], amount);
    }
    const auto first = branch (even, packed::innerDown, &innerDownMem[0][0], 0, 4);
    const auto second = branch (odd, packed::innerDown, &innerDownMem[0][0], 4, 8);

    Values h;
    for (size_t i = 0; i < 4; ++i)
    {
        h[i] = flush (kH * (first[i] + innerDownPrevious[i]));
        innerDownPrevious[i] = flush (second[i]);
    }

    auto ga = h;
    firstOrder (ga, packed::guardA[0], guardAMem[0]);
    secondOrder (ga, packed::guardA[3], packed::guardA[2], guardAMem[3], guardAMem[2]);
    secondOrder (ga, packed::guardA[5], packed::guardA[4], guardAMem[5], guardAMem[4]);
    secondOrder (ga, packed::guardA[7], packed::guardA[6], guardAMem[7], guardAMem[6]);

    auto gb = h;
    secondOrder (gb, packed::guardB[1], packed::guardB[0], guardBMem[1], guardBMem[0]);
    secondOrder (gb, packed::guardB[3], packed::guardB[2], guardBMem[3], guardBMem[2]);
    secondOrder (gb, packed::guardB[5], packed::guardB[4], guardBMem[5], guardBMem[4]);

    Values out;
    for (size_t i = 0; i < 4; ++i)
        out[i] = kH * (ga[i] + gb[i]);
    return out;
}

void CurveBank::process (Values& values, double amount, double mix) noexcept
{
    const auto wetScale = std::sqrt (mix) * kK;
    Values input, path;
    for (size_t i = 0; i < 4; ++i)
    {
        input[i] = flush (values[i]);
        path[i] = input[i] * wetScale;
    }

    const auto upEven = branch (path, packed::outerUp, &outerUpMem[0][0], 0, 4);
    const auto upOdd = branch (path, packed::outerUp, &outerUpMem[0][0], 4, 7);
    const auto innerFirst = inner (upEven, amount);
    const auto innerSecond = inner (upOdd, amount);
    const auto downFirst = branch (innerFirst, packed::outerDown, &outerDownMem[0][0], 0, 3);
    const auto downSecond = branch (innerSecond, packed::outerDown, &outerDownMem[0][0], 3, 6);

    for (size_t i = 0; i < 4; ++i)
    {
        const auto processed = flush (kH * (downFirst[i] + outerDownPrevious[i]));
        outerDownPrevious[i] = flush (downSecond[i]);
        values[i] = (1.0 - mix) * kK * input[i] + processed * wetScale;
    }
}

void CurveBank::process2x (Values& values, double amount, double mix) noexcept
{
    const auto wetScale = std::sqrt (mix) * kK;
    Values input, path;
    for (size_t i = 0; i < 4; ++i)
    {
        input[i] = flush (values[i]);
        path[i] = input[i] * wetScale;
    }
    const auto processed = inner (path, amount);
    for (size_t i = 0; i < 4; ++i)
        values[i] = (1.0 - mix) * kK * input[i] + wetScale * processed[i];
}

void CurveBank::reset() noexcept
{
    *this = CurveBank {};
}

} // namespace qbdelay_m2::aa
