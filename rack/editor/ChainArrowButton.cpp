/*
 * Draws a button with the look and feel's background and a stroked chevron on top, pointing right
 * or left by one flag fixed at construction. That flag also picks the button's name and tooltip.
 */
#include "rack/editor/ChainArrowButton.h"

namespace qb::rack::ui
{
namespace
{
constexpr float kChevronHalfWidth = 2.5f;
constexpr float kChevronHalfHeight = 5.0f;
constexpr float kStrokeWidth = 1.6f;
} // namespace

ChainArrowButton::ChainArrowButton (const qb::ui::Theme* t, bool isNextButton)
    : qb::ui::Button (isNextButton ? "Next chain" : "Previous chain")
    , theme (t)
    , next (isNextButton)
{
    setTooltip (next ? "Load the next chain preset." : "Load the previous chain preset.");
    // Together these keep a click or the Tab key from taking keyboard focus away from the
    // component that has it.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

ChainArrowButton::~ChainArrowButton() = default;

void ChainArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId),
                                           highlighted, down);

    const auto centre = getLocalBounds().toFloat().getCentre();
    // The sign of c turns the chevron. With the centre at x = 10, next starts at 7.5 and has its
    // tip at 12.5, pointing right; previous starts at 12.5 with its tip at 7.5.
    const float c = next ? -kChevronHalfWidth : kChevronHalfWidth;
    juce::Path chevron;
    chevron.startNewSubPath (centre.x + c, centre.y - kChevronHalfHeight);
    chevron.lineTo (centre.x - c, centre.y);
    chevron.lineTo (centre.x + c, centre.y + kChevronHalfHeight);
    g.setColour (highlighted ? theme->text : theme->textDim);
    g.strokePath (chevron, juce::PathStrokeType (kStrokeWidth, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}

} // namespace qb::rack::ui
