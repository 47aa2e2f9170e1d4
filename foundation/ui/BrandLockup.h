#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qb::ui
{
/** The header element of every editor: the drawn mark, the brand word "QUILLBROOK" and the
    editor's product word. A click opens a small about menu; a click while it is open, or within
    250 ms of its closing, only closes it. Owners lay it out at a height of their choosing and
    the width idealWidth (height). Message thread only. */
class BrandLockup : public juce::Component
{
public:
    /** The layout at one height. */
    struct Metrics
    {
        float markSize = 0.0f;         ///< side of the square mark: h
        float gap = 0.0f;              ///< mark to brand word: h × 4/11
        juce::Font brandFont{12.0f};   ///< extra-bold, 0.66 h, kerning −0.01
        juce::Font productFont{12.0f}; ///< semi-bold, 0.66 h, kerning −0.01
        float brandWidth = 0.0f;       ///< width of "QUILLBROOK"
        float productWidth = 0.0f;     ///< width of " " + productWord
    };

    /** `theme` is read at paint time and must outlive the lockup. */
    BrandLockup (const Theme& theme, juce::String productWord);
    ~BrandLockup() override;

    Metrics computeMetrics (int height) const;

    /** ceil (mark + gap + brand word + product word) at that height. */
    int idealWidth (int height) const;

    /** "QUILLBROOK <product>", then "   v<version>" when a version is set. */
    juce::String aboutTitleText() const;

    const juce::String& getProductWord() const noexcept { return productWord; }
    bool isMenuOpen() const noexcept { return menuOpen; }
    juce::uint32 getLastMenuCloseMs() const noexcept { return lastMenuCloseMs; }

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Version text for the about menu; empty until the owner assigns it. */
    juce::String version;

    /** Time source of the open/close rule; juce::Time::getMillisecondCounter by default. */
    std::function<juce::uint32()> clock;

protected:
    /** Shows the about menu; `onResult` runs when it closes (also when dismissed). Tests replace
        this to run without a display. */
    virtual void showAboutMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                                std::function<void (int)> onResult);

private:
    void menuClosed();

    const Theme* theme;
    juce::String productWord;
    bool menuOpen = false;
    juce::uint32 lastMenuCloseMs = 0;
};

} // namespace qb::ui
