#pragma once

// Where an alert window draws its icon and its text, found in its own paint, whichever
// look-and-feel drew it: for the galleries' check that every dialog draws its icon whole inside
// the window and clear of the title and message.

#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "tests/foundation/ui/PaintProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

namespace qb::test
{
/** Rectangles in the window's own coordinates; `icon` is empty for a window without one. */
struct AlertDrawing
{
    juce::Rectangle<int> window, icon, text;
};

/** Paints `window` itself (its buttons and fields are children, left out) twice: once with its text
    colour transparent, once as it is. The text is where the two differ. The icon is what the
    first one draws other than the window's background, inside the window's edge (its outline, a
    2 px rim) and away from its rounded corners: the rest of the box is filled with the background. */
inline AlertDrawing alertDrawing (juce::AlertWindow& window)
{
    const auto paintOnce = [&window]
    {
        // The window bakes its text colour into its layout, which a look-and-feel change makes again.
        window.sendLookAndFeelChange();
        return paintInto (window.getWidth(), window.getHeight(),
                          [&window] (juce::Graphics& g)
                          {
                              // Component's paint is public: it reaches the window's own.
                              static_cast<juce::Component&> (window).paint (g);
                          });
    };
    window.setColour (juce::AlertWindow::textColourId, juce::Colours::transparentBlack);
    const auto withoutText = paintOnce();
    window.removeColour (juce::AlertWindow::textColourId);
    const auto withText = paintOnce();

    AlertDrawing d;
    d.window = window.getLocalBounds();
    const auto background = window.findColour (juce::AlertWindow::backgroundColourId);
    constexpr int kRim = 2, kCorner = 8, kTolerance = 12;
    const auto inner = d.window.reduced (kRim);
    const auto nearACorner = [&] (int x, int y)
    {
        const bool left = x < d.window.getX() + kCorner, right = x >= d.window.getRight() - kCorner;
        const bool top = y < d.window.getY() + kCorner, bottom = y >= d.window.getBottom() - kCorner;
        return (left || right) && (top || bottom);
    };
    for (int y = 0; y < d.window.getHeight(); ++y)
        for (int x = 0; x < d.window.getWidth(); ++x)
        {
            const juce::Rectangle<int> pixel (x, y, 1, 1);
            if (colourDistance (withText.getPixelAt (x, y), withoutText.getPixelAt (x, y)) > kTolerance)
                d.text = d.text.isEmpty() ? pixel : d.text.getUnion (pixel);
            if (inner.contains (x, y) && !nearACorner (x, y) &&
                colourDistance (withoutText.getPixelAt (x, y), background) > kTolerance)
                d.icon = d.icon.isEmpty() ? pixel : d.icon.getUnion (pixel);
        }
    return d;
}

/** What is wrong with where `window` draws its icon: empty when it draws none, or draws it whole
    inside the window (clear of the edge by more than the rim) and clear of every line of its
    text; otherwise the rectangles, for a failure's text. */
inline juce::String alertIconFault (juce::AlertWindow& window)
{
    const auto d = alertDrawing (window);
    if (d.icon.isEmpty())
        return {};
    const auto inside = d.window.reduced (4);
    if (inside.contains (d.icon) && !d.icon.intersects (d.text))
        return {};
    return "\"" + window.getName() + "\": icon " + d.icon.toString() + ", text " + d.text.toString() +
           ", window " + d.window.toString();
}

/** The texts of `window`'s buttons, left to right. */
inline std::vector<juce::String> buttonLabelsOf (juce::AlertWindow& window)
{
    std::vector<juce::Button*> buttons;
    for (auto* child : window.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->isVisible())
            buttons.push_back (b);
    std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    std::vector<juce::String> labels;
    for (auto* b : buttons)
        labels.push_back (b->getButtonText());
    return labels;
}

/** The texts of the buttons `window` draws as its default, left to right, as painted: a button
    whose edge (its left side, half way down) is drawn in the accent of the window's studio glass
    theme. Empty for a window in another look. */
inline std::vector<juce::String> buttonsDrawnAsDefault (juce::AlertWindow& window)
{
    std::vector<juce::String> texts;
    const auto* glass = dynamic_cast<const qb::ui::StudioGlassLookAndFeel*> (&window.getLookAndFeel());
    if (glass == nullptr)
        return texts;
    const auto accent = glass->currentTheme().accent;
    std::vector<juce::Button*> buttons;
    for (auto* child : window.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->isVisible())
            buttons.push_back (b);
    std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    for (auto* b : buttons)
    {
        const auto image = paintComponent (*b);
        if (colourDistance (image.getPixelAt (0, b->getHeight() / 2), accent) <= 12)
            texts.push_back (b->getButtonText());
    }
    return texts;
}

} // namespace qb::test
