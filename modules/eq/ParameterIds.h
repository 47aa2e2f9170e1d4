#pragma once

// Identifiers of the EQ's parameters, each typed once: the parameter layout, the raw reader and the
// adapter spell an identifier only through these constants, so a misspelt name does not compile.
// The strings are part of stored sessions and of the rack's host-parameter table: never change one.
// Listed in layout order.

namespace qb::plugin
{
/** Name parts of the band parameters (a band's identifier is bandParamId (band, part), as
    "b07_freq").  */
inline constexpr const char* kBandActivePart = "active";
inline constexpr const char* kBandTypePart = "type";
inline constexpr const char* kBandFreqPart = "freq";
inline constexpr const char* kBandGainPart = "gain";
inline constexpr const char* kBandQPart = "q";
inline constexpr const char* kBandShapePart = "shape";
inline constexpr const char* kBandSlopePart = "slope";
inline constexpr const char* kBandPlacementPart = "placement";
inline constexpr const char* kBandBypassPart = "bypass";
inline constexpr const char* kBandDynActivePart = "dyn_active";
inline constexpr const char* kBandDynRangePart = "dyn_range";
inline constexpr const char* kBandDynAutoPart = "dyn_auto";
inline constexpr const char* kBandDynThresholdPart = "dyn_threshold";
inline constexpr const char* kBandDynAttackPart = "dyn_attack";
inline constexpr const char* kBandDynReleasePart = "dyn_release";
inline constexpr const char* kBandPropQPart = "prop_q";

/** Identifiers of the global parameters, which follow the 24 bands. */
inline constexpr const char* kOutGainId = "out_gain";
inline constexpr const char* kGainScaleId = "gain_scale";
inline constexpr const char* kGlobalBypassId = "global_bypass";
inline constexpr const char* kAutoGainId = "auto_gain";

/** Number of bands and of parameters per band and in the whole layout. */
inline constexpr int kNumBands = 24;
inline constexpr int kParamsPerBand = 16;
inline constexpr int kNumParameters = kNumBands * kParamsPerBand + 4;

/** The band parameters' name parts in layout order. */
inline constexpr const char* kBandParamNames[kParamsPerBand] = {
    kBandActivePart,   kBandTypePart,    kBandFreqPart,         kBandGainPart,      kBandQPart,
    kBandShapePart,    kBandSlopePart,   kBandPlacementPart,    kBandBypassPart,    kBandDynActivePart,
    kBandDynRangePart, kBandDynAutoPart, kBandDynThresholdPart, kBandDynAttackPart, kBandDynReleasePart,
    kBandPropQPart};

/** The global parameters' identifiers in layout order. */
inline constexpr const char* kGlobalParamIds[4] = {kOutGainId, kGainScaleId, kGlobalBypassId, kAutoGainId};
} // namespace qb::plugin
