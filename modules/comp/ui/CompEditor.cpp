/*
 * Assembles the compressor's rack editor and places its parts with layout functions that depend
 * only on size and drawer state. The constructor wires the controls, settles the drawer's
 * visibility, sizes the editor and then sets the live views running or stopped to match its own
 * visibility. From there, visibility changes pass through setViewsActive, which switches the views
 * together and closes whatever the user still holds. The audition starts on a right press and can
 * end by several routes, each repainting the frame when the state changes.
 */
#include "modules/comp/ui/CompEditor.h"

#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/DrawerToggle.h"
#include "foundation/ui/MacModifiers.h"
#include "modules/comp/ParameterIds.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/comp/QuillbrookCompAudioProcessor.h"

#include <cmath>

namespace qb::comp::ui
{
namespace
{
constexpr int kHeaderHeight = 24;
constexpr int kHeaderMargin = 8;
constexpr int kMeterColumnWidth = 108;
constexpr int kClusterWidth = 170;
constexpr int kMinControlRow = 120;
constexpr int kMaxControlRow = 220;
constexpr float kControlRowShare = 0.32f;
} // namespace

int controlRowHeight (int bodyHeight) noexcept
{
    bodyHeight = std::max (bodyHeight, 0);
    const auto share = static_cast<int> (std::lround (kControlRowShare * static_cast<float> (bodyHeight)));
    // Including the body height in the minimum stops the row from claiming more than there is: 80
    // gives 80, 200 gives 120, 456 gives 146 and 1000 gives 220.
    return std::min ({kMaxControlRow, bodyHeight, std::max (kMinControlRow, share)});
}

EditorLayout layoutEditor (int width, int height, bool drawerVisible)
{
    EditorLayout l;
    auto body = juce::Rectangle<int> (0, 0, std::max (width, 0), std::max (height, 0));

    // Each removeFrom call cuts its slice off the remaining rectangle, so the order of calls is
    // the layout, and in a narrow editor the later slices shrink first. At 800 px the HQ box's
    // slice runs from 476 to 572.
    auto header = body.removeFromTop (kHeaderHeight);
    header.removeFromLeft (kHeaderMargin);
    l.abStrip = header.removeFromLeft (146).reduced (0, 2);
    l.sizeSlot = header.removeFromRight (22);
    l.tooltipsSlot = header.removeFromRight (24);
    l.advancedButton = header.removeFromRight (88).reduced (3, 2);
    header.removeFromRight (4);
    l.themeSlot = header.removeFromRight (90);
    l.hqBox = header.removeFromRight (96).reduced (2, 2);
    l.hqCaption = header.removeFromRight (24).reduced (0, 4);

    // Taken off before the control row is measured. An open drawer in a 592 px editor leaves the
    // same 456 px body as a closed one at 480, so nothing above it moves. When closed, its
    // rectangle stays empty.
    if (drawerVisible)
        l.drawer = body.removeFromBottom (Drawer::kHeight);
    l.controls = body.removeFromBottom (controlRowHeight (body.getHeight()));
    l.meterPanel = body.removeFromRight (kMeterColumnWidth).reduced (2, 4);
    l.historyView = body.reduced (4, 4);

    // A copy is cut up so that l.controls keeps the full row.
    auto controls = l.controls;
    l.colorCluster = controls.removeFromRight (kClusterWidth).reduced (2, 2);
    l.controlStrip = controls.reduced (2, 2);
    return l;
}

//==============================================================================
CompEditor::CompEditor (QuillbrookCompAudioProcessor& p, const qb::ui::EmbedContext& context)
    : qb::ui::EmbeddedEditor (p, context)
    , compProcessor (p)
    , prefs (qb::ui::brandFolder(), !context.embedded)
    , lockup (chrome.theme(), "COMP")
    , abStrip (chrome.theme())
    , history (p, chrome.theme(), clock)
    , meters (p, chrome.theme(), clock)
    , strip (p, chrome.theme(), clock)
    , cluster (p, chrome.theme(), clock)
    , audition (p.auditioning)
    , drawer (p, chrome.theme())
    , advanced (qb::ui::drawer::advancedButtonText (false))
    , sizeButton (juce::CharPointer_UTF8 ("\xe2\xa4\xa2"))
    , tooltips ("?")
{
    chrome.attach();
    clock.watchBlocks (context.blockCount);
    // Lets the editor take keyboard focus itself, so that keyPressed can receive Escape.
    setWantsKeyboardFocus (true);

    // Ids start at 1 because a ComboBox reserves 0 for no selection. The list is filled before the
    // attachment is made, since the attachment selects the parameter's current item straight away.
    hq.addItemList (hqChoices(), 1);
    hq.setTooltip ("Oversamples the saturation stage to reduce aliasing at high Saturation settings. It "
                   "costs CPU, so it "
                   "is off by default.");
    if (auto* param = compProcessor.parameterForControl (kHqId))
        hqAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (
            *param, hq, compProcessor.parameterUndoManager());
    addAndMakeVisible (hq);

    hqCaption.setJustificationType (juce::Justification::centredRight);
    hqCaption.setColour (juce::Label::textColourId, chrome.theme().textDim);
    addAndMakeVisible (hqCaption);

    addAndMakeVisible (history);
    addAndMakeVisible (meters);
    addAndMakeVisible (strip);
    addAndMakeVisible (cluster);

    addChildComponent (drawer);
    // The drawer's own visibility is the record of whether it is open; the button text, the
    // initial size and resized() read it, so it is set before them.
    drawer.setVisible (prefs.drawerOpen());
    advanced.setButtonText (qb::ui::drawer::advancedButtonText (drawer.isVisible()));
    advanced.setTooltip ("Show or hide the sidechain, range, detector blend and stereo link controls.");
    advanced.onClick = [this] { setDrawerOpen (!drawer.isVisible()); };
    addAndMakeVisible (advanced);

    abStrip.isAActive = [this] { return compProcessor.abActiveIsA(); };
    abStrip.onFlip = [this] { compProcessor.toggleAB(); };
    abStrip.onCopy = [this] { compProcessor.copyAbToOther(); };
    addAndMakeVisible (abStrip);
    abStrip.refresh();

    tooltips.setClickingTogglesState (true);
    tooltips.setToggleState (chrome.tooltipsEnabled(), juce::dontSendNotification);

    // The stand-alone controls keep their header slots but never show in the rack.
    for (auto* hidden : std::initializer_list<juce::Component*>{&lockup, &sizeButton, &tooltips, &themeBox})
        addChildComponent (hidden);

    // Calls resized() at once, so the children and the drawer's state must be ready by now.
    setSize (kWidth, kHeight + (drawer.isVisible() ? Drawer::kHeight : 0));
    // The cluster starts its refresh in its own constructor, so an editor that is not visible yet
    // has to stop it here.
    setViewsActive (isVisible());
}

CompEditor::~CompEditor()
{
    // Popup menus close and the look-and-feel goes while the children still exist; a held
    // audition ends with its member.
    chrome.detach();
}

void CompEditor::setViewsActive (bool active)
{
    if (active)
    {
        history.startRefresh (LevelHistoryView::kRefreshHz);
        strip.setActive (true);
        cluster.startRefresh (ColorCluster::kRefreshHz);
        meters.setActive (true);
        return;
    }

    // A hidden view may not get the mouse release that would close a drag, so open gestures are
    // ended here rather than left open on the parameter.
    history.interruptGesture();
    history.stopRefresh();
    strip.setActive (false);
    cluster.interruptGestures();
    cluster.stopRefresh();
    meters.setActive (false);
    drawer.interruptGestures();
    if (audition.end())
        repaint();
}

void CompEditor::visibilityChanged()
{
    // Only an embedded editor ties its live views to its visibility.
    if (chrome.isEmbedded())
        setViewsActive (isVisible());
}

void CompEditor::embeddedTooltipsChanged (bool enabled)
{
    // Set without notification, so mirroring the rack's setting does not act like a click on the
    // button.
    tooltips.setToggleState (enabled, juce::dontSendNotification);
}

void CompEditor::setDrawerOpen (bool open)
{
    if (open == drawer.isVisible())
        return;
    // A drag on a drawer control is closed while the control is still showing.
    if (!open)
        drawer.interruptGestures();
    qb::ui::drawer::setDrawerShown (*this, drawer, advanced, prefs, open, Drawer::kHeight, kHeight);
}

void CompEditor::lookAndFeelChanged()
{
    // The label holds its own copy of the colour, so a theme change has to set it again.
    hqCaption.setColour (juce::Label::textColourId, chrome.theme().textDim);
    repaint();
}

void CompEditor::paint (juce::Graphics& g)
{
    const auto& theme = chrome.theme();
    g.fillAll (theme.background);
    if (audition.isHeld())
    {
        g.setColour (theme.accent);
        // Children paint over their parent, so the 2 px frame lies just outside the history view,
        // within the 4 px margin that layoutEditor leaves around it.
        g.drawRect (history.getBounds().expanded (2), 2);
    }
}

void CompEditor::resized()
{
    const auto l = layoutEditor (getWidth(), getHeight(), drawer.isVisible());
    abStrip.setBounds (l.abStrip);
    sizeButton.setBounds (l.sizeSlot);
    tooltips.setBounds (l.tooltipsSlot);
    advanced.setBounds (l.advancedButton);
    themeBox.setBounds (l.themeSlot);
    hq.setBounds (l.hqBox);
    hqCaption.setBounds (l.hqCaption);
    history.setBounds (l.historyView);
    meters.setBounds (l.meterPanel);
    strip.setBounds (l.controlStrip);
    cluster.setBounds (l.colorCluster);
    drawer.setBounds (l.drawer);
}

//==============================================================================
void CompEditor::mouseDown (const juce::MouseEvent& event)
{
    // isRightButtonDown, unlike isPopupMenu, does not count a Ctrl-click on macOS.
    if (event.mods.isRightButtonDown() && audition.begin())
        repaint();
}

void CompEditor::mouseUp (const juce::MouseEvent&)
{
    // The button is not checked; the repaint depends on what end() returns.
    if (audition.end())
        repaint();
}

bool CompEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape with a modifier, like other keys, is returned as unhandled so that it can travel on.
    if (key.getKeyCode() != juce::KeyPress::escapeKey ||
        !qb::ui::MacModifiers::from (key.getModifiers()).none())
        return false;
    if (audition.end())
        repaint();
    // Plain Escape counts as handled even when no audition was held.
    return true;
}

} // namespace qb::comp::ui
