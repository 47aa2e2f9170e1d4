#pragma once

#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qb::ui
{
/** The A/B pair every editor shows: a flip button showing which side is live (and a scope such
    as "Rozu"), and a copy button that copies the live side onto the other after a confirming
    second click. The strip only presents and confirms; the owner keeps the A/B memory and is
    reached through the callbacks. Both buttons leave right-button presses to the editor: a right
    click neither flips nor copies. Message thread only. */
class AbCompareStrip : public juce::Component, private juce::Timer
{
public:
    /** Shows the two sides and the scope. */
    class FlipButton : public TextButton
    {
    public:
        explicit FlipButton (const Theme& theme);
        ~FlipButton() override;

        void paintButton (juce::Graphics& g, bool over, bool down) override;

        /** The side shown as live. */
        bool aActive = true;
        /** Scope word before "A / B"; empty for none. */
        juce::String scopeLabel;

    private:
        const Theme* theme;
    };

    /** A confirmation older than this re-arms instead of copying. */
    static constexpr juce::uint32 kArmTimeoutMs = 3000;

    /** `theme` must outlive the strip. */
    explicit AbCompareStrip (const Theme& theme);
    ~AbCompareStrip() override;

    /** Sets the scope shown before "A / B" ("Rozu" in the rack, none in modules). */
    void setScopeLabel (const juce::String& label);
    /** Re-reads the live side; owners call it after wiring and when pointing at another memory. */
    void refresh();
    /** Arms the copy button: armed label, red tint, confirmation clock started. */
    void arm();
    /** "Copy to B?" while A is live, "Copy to A?" while B is live. */
    juce::String armedLabel() const;
    bool isArmed() const noexcept { return armed; }

    /** The flip button's text: the scope upper-cased in caption style, then A / B with the live
        side bright. */
    static juce::AttributedString flipLabel (const Theme& theme, const juce::String& scopeLabel,
                                             bool aActive);

    /** The guard time after arming within which a second click is taken as part of a double
        click: the system's double-click timeout clamped to 300 … 1000 ms. */
    static juce::uint32 confirmGuardMs();

    FlipButton& getFlipButton() noexcept { return flipButton; }
    juce::TextButton& getCopyButton() noexcept { return copyButton; }

    /** Flips the owner's A/B memory. */
    std::function<void()> onFlip;
    /** Copies the live side onto the other, once confirmed. */
    std::function<void()> onCopy;
    /** Whether side A is live; when empty, A counts as live. */
    std::function<bool()> isAActive;
    /** Time source of the confirmation (juce::Time::getMillisecondCounter by default). */
    std::function<juce::uint32()> clock;

    void visibilityChanged() override;
    void resized() override;
    /** The 10 Hz tick: refresh, and drop a confirmation that is stale or no longer on screen. */
    void timerCallback() override;

private:
    void flipClicked();
    void copyClicked();
    void disarm();
    void setArmedTint();

    const Theme* theme;
    FlipButton flipButton;
    TextButton copyButton;
    bool armed = false;
    juce::uint32 armTime = 0;
};

} // namespace qb::ui
