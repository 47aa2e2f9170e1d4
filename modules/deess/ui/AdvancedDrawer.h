#pragma once

#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/DropDownBox.h"
#include "foundation/ui/KnobPanel.h"
#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/SuiteSlider.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace deess
{
class DeEssProcessor;
}

namespace deess::ui
{
/** Where the drawer puts its parts (local pixels): the four knob columns (Attack, Stereo Link, Mix,
    Output) of up to 130 px with 10 px gaps and their captions, then the Theme column. */
struct DrawerLayout
{
    std::array<juce::Rectangle<int>, 4> captions, knobs;
    juce::Rectangle<int> themeCaption, themeBox;

    bool operator== (const DrawerLayout&) const = default;
};

/** The drawer's layout at `width` × `height` (no size negative). */
DrawerLayout layoutDrawer (int width, int height);

/** The De-Ess editor's advanced drawer, shown below the header while "Advanced" is on: the Attack,
    Mix and Output knobs, bound to the processor's parameter objects, the Stereo Link knob shown
    fixed at "Linked" and disabled (detection always runs on both channels together; the
    parameter only rides along in sessions), and a theme box
    with its "Theme" caption, both of which the embedded editor hides. No refresh. The controls' colours
    follow the theme on every look-and-feel change. Message thread only. */
class AdvancedDrawer : public qb::ui::KnobPanel
{
public:
    /** The height the editor gives the drawer while it is open. */
    static constexpr int kHeight = 96;

    enum Knob
    {
        attack,
        stereoLink,
        mix,
        output,
        numKnobs
    };

    /** Builds and binds the knobs; the theme box shows `choice`. `processor` and `theme` must outlive
        the drawer. */
    AdvancedDrawer (DeEssProcessor& processor, const qb::ui::Theme& theme, qb::ui::ThemeChoice choice);
    ~AdvancedDrawer() override;

    /** Ends an open drag on any of the four knobs. */
    void interruptGestures();

    /** Shows or hides the theme box together with its caption. */
    void setThemeBoxVisible (bool visible);

    qb::ui::SuiteSlider& knob (Knob k) noexcept { return knobs[static_cast<size_t> (k)]; }
    qb::ui::ParameterSliderAttachment* attachment (Knob k) const noexcept
    {
        return attachments[static_cast<size_t> (k)].get();
    }
    qb::ui::CaptionLabel& caption (Knob k) noexcept { return captions[static_cast<size_t> (k)]; }
    qb::ui::CaptionLabel& themeCaptionLabel() noexcept { return themeCaption; }
    juce::ComboBox& themeBox() noexcept { return themes; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void applyThemeColours() override;

    std::array<qb::ui::SuiteSlider, numKnobs> knobs;
    std::array<qb::ui::CaptionLabel, numKnobs> captions;
    qb::ui::CaptionLabel themeCaption{{}, "Theme"};
    qb::ui::DropDownBox themes;
    std::array<std::unique_ptr<qb::ui::ParameterSliderAttachment>, numKnobs> attachments;
};

} // namespace deess::ui
