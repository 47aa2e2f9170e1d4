/*
 * Lays out the editor, wires its parts to the processor and turns live refreshing on and off.
 * layoutEditor is a pure function of size, drawer state and lockup width, and resized() applies
 * its rectangles without further arithmetic. The views share one clock, which is declared before
 * them in the class because their constructors take it; the audition model likewise precedes the
 * band strip. Listening requests run from the pill, Escape or the band strip into that model,
 * through its send callback to the processor, and back to the pill, which shows the processor's
 * state rather than the click.
 */
#include "modules/deess/ui/DeEssEditor.h"

#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/DrawerToggle.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MacModifiers.h"
#include "modules/deess/DeEssProcessor.h"

#include <cmath>

namespace deess::ui
{
namespace
{
using Mode = qb::ui::model::AuditionUiModel::Mode;

constexpr int kHeaderHeight = 28;
constexpr int kMeterColumnWidth = 108;
constexpr int kMinControlRow = 140, kMaxControlRow = 220;
constexpr float kControlRowShare = 0.34f;
constexpr int kMinBandStrip = 44, kMaxBandStrip = 64;
constexpr float kBandStripShare = 0.08f;
constexpr int kListenColumnWidth = 90, kListenWidth = 78, kListenHeight = 30;
constexpr int kHeaderMargin = 8, kLockupGap = 12, kLockupHeight = 20;
constexpr int kAdvancedSlotWidth = 110, kAbStripWidth = 146, kCornerSlotWidth = 24;

constexpr const char* kAdvancedTooltip =
    "Show or hide the advanced attack, stereo link, mix and output controls.";
constexpr const char* kListenTooltip =
    "Latch onto hearing the frequency range being watched, so you can tune where the detection band sits. "
    "Right click and hold the detection band to hear what's being removed instead.";
constexpr const char* kTooltipsTooltip = "Toggle hover tooltips on every control.";
constexpr const char* kSizeTooltip = "Pick a preset window size, or drag the corner to resize freely.";

// std::lround takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int roundHalfAway (float v)
{
    return static_cast<int> (std::lround (v));
}

// Only the sizes are clamped. In an editor too small for a part, its position may still lie
// outside the bounds, but its width or height is then 0.
juce::Rectangle<int> box (int x, int y, int w, int h)
{
    return {x, y, std::max (w, 0), std::max (h, 0)};
}
} // namespace

EditorLayout layoutEditor (int width, int height, bool drawerVisible, int lockupWidth)
{
    EditorLayout l;
    const auto w = std::max (width, 0);
    const auto h = std::max (height, 0);

    const auto header = std::min (h, kHeaderHeight);
    // The header takes its height first, so a short window cuts the drawer to what is left below
    // it.
    const auto drawerHeight = drawerVisible ? std::min (h - header, AdvancedDrawer::kHeight) : 0;
    if (drawerVisible)
        l.drawer = box (0, header, w, drawerHeight);

    // The body: waveform and meters, band strip, control row.
    const auto top = header + drawerHeight;
    const auto body = h - top;
    const auto meterColumn = std::min (w, kMeterColumnWidth);
    // The body's height outranks the 140 px minimum, so the row can take a short body whole but
    // never exceed it. For a closed 760 × 480 editor the body is 452, 34 % of that rounds to 154,
    // and 298 px stay above the row.
    const auto row =
        std::min ({kMaxControlRow, body,
                   std::max (kMinControlRow, roundHalfAway (kControlRowShare * static_cast<float> (body)))});
    const auto above = body - row;
    // The band strip is served next, from what the row left. In the same example 8 % of 452 is 36,
    // raised to the 44 px minimum, and the views get 298 - 44 - 8 = 246 px; they are the first to
    // shrink to nothing.
    const auto strip =
        std::min ({kMaxBandStrip, above,
                   std::max (kMinBandStrip, roundHalfAway (kBandStripShare * static_cast<float> (body)))});
    const auto views = std::max (0, above - strip - 8);
    l.meterPanel = box (w - meterColumn + 2, top + 4, meterColumn - 4, views);
    l.waveform = box (4, top + 4, w - meterColumn - 8, views);
    l.bandStrip = box (4, top + above - strip + 2, w - 8, strip - 4);

    const auto rowTop = top + above;
    const auto listenColumn = std::min (w, kListenColumnWidth);
    // The pill keeps its fixed size and is centred in its column: at width 760 its left edge is
    // 670 + (90 - 78) / 2 = 676. In a column narrower than the pill it overhangs both sides
    // equally.
    l.listenButton = {w - listenColumn + (listenColumn - kListenWidth) / 2,
                      rowTop + (row - kListenHeight) / 2, kListenWidth, kListenHeight};
    l.controlStrip = box (0, rowTop, w - listenColumn, row);

    // The header.
    auto margin = kHeaderMargin;
    if (lockupWidth > 0)
    {
        l.lockup = box (0, 4, lockupWidth, kLockupHeight);
        margin = lockupWidth + kLockupGap;
    }
    // Each slot is limited to the width still free after the margin, so the subtractions stay at
    // or above zero. Without a lockup, Advanced starts at 12 and the A/B strip at 8 + 110 + 4 =
    // 122.
    const auto m = std::min (w, margin);
    const auto buttonHeight = std::max (0, header - 4);
    const auto advancedSlot = std::min (w - m, kAdvancedSlotWidth);
    l.advancedButton = box (m + 4, 2, advancedSlot - 8, buttonHeight);
    const auto abX = m + advancedSlot + 4;
    l.abStrip = box (abX, 2, std::min (w - abX, kAbStripWidth), buttonHeight);
    const auto sizeSlot = std::min (w, kCornerSlotWidth);
    l.sizeButton = box (w - sizeSlot + 2, 2, sizeSlot - 4, buttonHeight);
    // The tooltips slot gives way before the size slot when the width runs out. At width 760 the
    // two buttons start at 714 and 738, each 20 px wide.
    const auto tooltipsSlot = std::min (w - sizeSlot, kCornerSlotWidth);
    l.tooltipsButton = box (w - sizeSlot - tooltipsSlot + 2, 2, tooltipsSlot - 4, buttonHeight);
    return l;
}

//==============================================================================
DeEssEditor::DeEssEditor (DeEssProcessor& p, const qb::ui::EmbedContext& context)
    : qb::ui::EmbeddedEditor (p, context)
    , deEssProcessor (p)
    , prefs (qb::ui::brandFolder(), kPrefsFileName, kPrefsApplicationName, !context.embedded)
    , lockup (chrome.theme(), "DE-ESS")
    , abStrip (chrome.theme())
    , waveform (p, chrome.theme(), clock)
    , band (p, chrome.theme(), listening, clock)
    , strip (p, chrome.theme(), clock)
    , meters (p, chrome.theme(), clock)
    , drawer (p, chrome.theme(), {context.theme, context.mutedColours})
    , advanced (qb::ui::drawer::advancedButtonText (false))
    , sizeChoice (juce::CharPointer_UTF8 ("\xe2\xa4\xa2"))
{
    // The model forwards to the processor; a new editor takes over what the processor plays (the
    // rack rebuilds editors when its window reopens): a latched band, or a momentary audition
    // whose editor went away without ending it.
    listening.send = [this] (int selector)
    {
        // The processor is written before the pill is read back from it; the other order would
        // light the pill from the previous selector.
        deEssProcessor.setAuditionBand (selector);
        showWhatPlays();
    };
    const auto playing = deEssProcessor.auditionBand();
    if (playing == audition::kDetectionBand)
    {
        // The fields are set directly because the processor already plays this band: the model
        // only has to agree with it, and nothing needs sending.
        listening.mode = Mode::latched;
        listening.requestedBand = listening.sentBand = audition::kDetectionBand;
    }
    else if (playing != qb::ui::model::AuditionUiModel::kNone)
    {
        // The model must first know what was last sent. It writes only changes, so without this
        // line cancel() would see nothing to end and the audition would go on.
        listening.sentBand = playing;
        listening.cancel();
    }

    chrome.attach();
    clock.watchBlocks (context.blockCount);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (waveform);
    addAndMakeVisible (band);
    addAndMakeVisible (strip);
    addAndMakeVisible (meters);

    addChildComponent (drawer);
    // The stored state is applied to the drawer directly, not through setDrawerOpen, because the
    // editor has no size yet; setSize below adds the drawer's height once.
    drawer.setVisible (prefs.drawerOpen());
    advanced.setButtonText (qb::ui::drawer::advancedButtonText (drawer.isVisible()));
    advanced.setTooltip (kAdvancedTooltip);
    advanced.onClick = [this] { setDrawerOpen (!drawer.isVisible()); };
    addAndMakeVisible (advanced);

    abStrip.isAActive = [this] { return deEssProcessor.abActiveIsA(); };
    abStrip.onFlip = [this] { deEssProcessor.toggleAB(); };
    abStrip.onCopy = [this] { deEssProcessor.copyAbToOther(); };
    addAndMakeVisible (abStrip);
    abStrip.refresh();

    // Only a style property is set, not setClickingTogglesState as on the tooltips button. A click
    // therefore leaves the toggle state alone, and showWhatPlays is what changes it.
    listen.getProperties().set (qb::ui::style::kToggle, true);
    listen.setTooltip (kListenTooltip);
    listen.onClick = [this] { listenClicked(); };
    showWhatPlays();
    addAndMakeVisible (listen);

    tooltips.setClickingTogglesState (true);
    tooltips.setToggleState (chrome.tooltipsEnabled(), juce::dontSendNotification);
    tooltips.setTooltip (kTooltipsTooltip);
    sizeChoice.setTooltip (kSizeTooltip);

    // The stand-alone parts keep their places but never show in the rack; the rack's tooltip
    // window shows the tooltips and the rack picks the theme.
    for (auto* hidden : std::initializer_list<juce::Component*>{&lockup, &sizeChoice, &tooltips})
        addChildComponent (hidden);
    drawer.setThemeBoxVisible (false);

    // Sizing comes after the children are added and their visibility is settled, because resized()
    // reads the visibility of the drawer and the lockup. With the drawer open the height is 480 +
    // 96 = 576.
    setSize (kWidth, kHeight + (drawer.isVisible() ? AdvancedDrawer::kHeight : 0));
    // The waveform and the control strip start refreshing in their own constructors, so this call
    // also has to stop them when the editor is not visible yet.
    setViewsActive (isVisible());
}

DeEssEditor::~DeEssEditor()
{
    // Popup menus close and the look-and-feel goes while the children still exist; a momentary
    // audition must not outlive its editor (the processor does).
    chrome.detach();
    // Ending the audition runs the send callback, which touches the processor and the pill, so it
    // has to happen here, before the members are destroyed. A latched band is left playing for the
    // next editor to take over.
    listening.endMomentary();
}

void DeEssEditor::setViewsActive (bool active)
{
    if (active)
    {
        waveform.startRefresh (WaveformView::kRefreshHz);
        band.startRefresh (BandStrip::kRefreshHz);
        strip.setActive (true);
        meters.setActive (true);
        return;
    }

    waveform.stopRefresh();
    // The gesture ends before the refresh stops, so an interrupted drag is not left open on a
    // strip that no longer updates.
    band.endGesture();
    band.stopRefresh();
    strip.setActive (false);
    meters.setActive (false);
    // The strip is repainted only if a momentary audition really ended; a latch is untouched.
    if (listening.endMomentary())
        band.repaint();
}

void DeEssEditor::visibilityChanged()
{
    // Hiding ends open gestures whether or not the editor is embedded, since the mouse release
    // that would end them may never arrive. Only an embedded editor also switches its views here.
    if (!isVisible())
    {
        strip.interruptGestures();
        band.endGesture();
        drawer.interruptGestures();
    }
    if (chrome.isEmbedded())
        setViewsActive (isVisible());
}

void DeEssEditor::embeddedTooltipsChanged (bool enabled)
{
    tooltips.setToggleState (enabled, juce::dontSendNotification);
}

void DeEssEditor::setDrawerOpen (bool open)
{
    // The drawer's own visibility is the open state; no separate flag has to be kept in step with
    // it.
    if (open == drawer.isVisible())
        return;
    if (!open)
        drawer.interruptGestures();
    qb::ui::drawer::setDrawerShown (*this, drawer, advanced, prefs, open, AdvancedDrawer::kHeight, kHeight);
}

//==============================================================================
bool DeEssEditor::playsDetectionBand() const
{
    return deEssProcessor.auditionBand() == audition::kDetectionBand;
}

void DeEssEditor::listenClicked()
{
    // The lit pill turns off what it shows; an unlit one latches the band.
    if (playsDetectionBand())
        listening.cancel();
    else
        listening.request (Mode::latched, audition::kDetectionBand);
    band.repaint();
}

void DeEssEditor::showWhatPlays()
{
    listen.setToggleState (playsDetectionBand(), juce::dontSendNotification);
}

bool DeEssEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape with a modifier held is passed on unhandled. Plain Escape ends a latch or a momentary
    // audition alike, and is consumed even when nothing is playing.
    if (key.getKeyCode() != juce::KeyPress::escapeKey ||
        !qb::ui::MacModifiers::from (key.getModifiers()).none())
        return false;
    listening.cancel();
    band.repaint();
    return true;
}

void DeEssEditor::paint (juce::Graphics& g)
{
    g.fillAll (chrome.theme().background);
}

void DeEssEditor::resized()
{
    // A hidden lockup counts as width 0, which gives the header its plain 8 px margin and leaves
    // the lockup's rectangle empty.
    const auto l = layoutEditor (getWidth(), getHeight(), drawer.isVisible(),
                                 lockup.isVisible() ? lockup.idealWidth (20) : 0);
    lockup.setBounds (l.lockup);
    advanced.setBounds (l.advancedButton);
    abStrip.setBounds (l.abStrip);
    tooltips.setBounds (l.tooltipsButton);
    sizeChoice.setBounds (l.sizeButton);
    drawer.setBounds (l.drawer);
    waveform.setBounds (l.waveform);
    meters.setBounds (l.meterPanel);
    band.setBounds (l.bandStrip);
    strip.setBounds (l.controlStrip);
    listen.setBounds (l.listenButton);
}

} // namespace deess::ui
