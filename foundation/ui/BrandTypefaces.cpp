#include "foundation/ui/BrandTypefaces.h"

#include "foundation/ui/GlyphFallbackTypeface.h"

#include <QbFonts.h>

#include <cmath>

namespace qb::ui
{
namespace
{
juce::Typeface::Ptr makeBrandTypeface (const char* style, const char* data, int size)
{
    return new GlyphFallbackTypeface ("Archivo", style, data, static_cast<size_t> (size),
                                      qb::fonts::DejaVuSans_ttf,
                                      static_cast<size_t> (qb::fonts::DejaVuSans_ttfSize));
}
} // namespace

juce::Typeface::Ptr brandTypefaceSemiBold()
{
    static const juce::Typeface::Ptr face =
        makeBrandTypeface ("SemiBold", qb::fonts::ArchivoSemiBold_ttf, qb::fonts::ArchivoSemiBold_ttfSize);
    return face;
}

juce::Typeface::Ptr brandTypefaceExtraBold()
{
    static const juce::Typeface::Ptr face =
        makeBrandTypeface ("ExtraBold", qb::fonts::ArchivoExtraBold_ttf, qb::fonts::ArchivoExtraBold_ttfSize);
    return face;
}

namespace type
{
float clampedHeight (float height) noexcept
{
    // std::max (NaN, 9.5f) would keep the NaN.
    return std::isnan (height) || height < kMinimumHeight ? kMinimumHeight : height;
}

juce::Font semiBoldAt (float height)
{
    return juce::Font (brandTypefaceSemiBold()).withHeight (clampedHeight (height));
}

juce::Font extraBoldAt (float height)
{
    return juce::Font (brandTypefaceExtraBold()).withHeight (clampedHeight (height));
}
} // namespace type

} // namespace qb::ui
