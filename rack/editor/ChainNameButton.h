#pragma once

#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::rack::ui
{
/** The chain row's name button: the current chain preset's name (or "Chain presets"), a caret,
    a dot shown while the chain differs from that preset, and a "User" tag before the name of a
    user preset, so a user preset named like a factory one is told apart. The body sets the
    text, the tag and the dot and wires the click. Message thread only. */
class ChainNameButton : public qb::ui::Button
{
public:
    /** The edited mark: a 6-pixel accent dot centred in its bounds; ignores the mouse. */
    class Dot : public juce::Component
    {
    public:
        explicit Dot (const qb::ui::Theme* theme);
        void paint (juce::Graphics& g) override;

    private:
        const qb::ui::Theme* theme;
    };

    /** `theme` is read at paint time and must outlive the button. */
    explicit ChainNameButton (const qb::ui::Theme* theme);
    ~ChainNameButton() override;

    Dot& dot() noexcept { return editedDot; }
    const Dot& dot() const noexcept { return editedDot; }

    /** The tag's text. */
    static constexpr const char* kUserTag = "User";

    /** Where the name is drawn for a button of `width` × `height`: from x = 12, leaving room at
        the right for the caret and, while `dotVisible`, the dot, and after the tag while
        `userTag` (and it fits). */
    static juce::Rectangle<int> textArea (int width, int height, bool dotVisible, bool userTag = false);

    /** Where the "User" tag is drawn: at x = 12, vertically centred, as wide as its text and
        padding; empty when the button leaves too little room for it and some of the name. */
    static juce::Rectangle<int> tagArea (int width, int height, bool dotVisible);

    /** Shows or hides the "User" tag (and repaints when that changes). */
    void setUserTag (bool shown);
    bool showsUserTag() const noexcept { return userTag; }

    /** Centre of the caret for a button of `width` × `height`. */
    static juce::Point<float> caretCentre (int width, int height) noexcept;

    void resized() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const qb::ui::Theme* theme;
    Dot editedDot;
    bool userTag = false;
};

} // namespace qb::rack::ui
