#include "foundation/ui/BrandTypefaces.h"

#include "foundation/ui/GlyphFallbackTypeface.h"

#include <QbFonts.h>

#include <cmath>

namespace qb::ui
{
namespace
{
// Fontconfig's weights (FC_WEIGHT_DEMIBOLD, FC_WEIGHT_EXTRABOLD): what the installed fonts
// that draw characters neither embedded font has are asked for.
constexpr int kSystemSemiBold = 180;
constexpr int kSystemExtraBold = 205;

juce::Typeface::Ptr makeBrandTypeface (const char* style, const char* data, int size, int systemWeight)
{
    return new GlyphFallbackTypeface ("Archivo", style, data, static_cast<size_t> (size),
                                      qb::fonts::DejaVuSans_ttf,
                                      static_cast<size_t> (qb::fonts::DejaVuSans_ttfSize), systemWeight);
}

/** Holds the two typefaces until JUCE shuts down (the last plug-in instance goes, or the
    program's JUCE initialiser ends): a function-local static would keep their glyph caches past
    JUCE's leak detector, which then reports them. */
class BrandTypefaceCache final : private juce::DeletedAtShutdown
{
public:
    BrandTypefaceCache()
        : semiBold (makeBrandTypeface ("SemiBold", qb::fonts::ArchivoSemiBold_ttf,
                                       qb::fonts::ArchivoSemiBold_ttfSize, kSystemSemiBold))
        , extraBold (makeBrandTypeface ("ExtraBold", qb::fonts::ArchivoExtraBold_ttf,
                                        qb::fonts::ArchivoExtraBold_ttfSize, kSystemExtraBold))
    {
    }

    ~BrandTypefaceCache() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr semiBold, extraBold;

    JUCE_DECLARE_SINGLETON (BrandTypefaceCache, false)
};

JUCE_IMPLEMENT_SINGLETON (BrandTypefaceCache)
} // namespace

juce::Typeface::Ptr brandTypefaceSemiBold()
{
    return BrandTypefaceCache::getInstance()->semiBold;
}

juce::Typeface::Ptr brandTypefaceExtraBold()
{
    return BrandTypefaceCache::getInstance()->extraBold;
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
