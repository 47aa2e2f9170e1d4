/*
 * Builds the gate editor from its views and decides their bounds and when they run. layoutEditor
 * is a pure function of the size, which resized() applies to the children. The views share one
 * clock and the chrome's theme, both set up before them and outliving them. setViewsActive is the
 * single switch for their refresh and for ending open drags.
 */
#include "modules/gate/ui/GateEditor.h"

#include "foundation/ui/BrandFolder.h"
#include "modules/gate/GateProcessor.h"

#include <cmath>

namespace gate::ui
{
namespace
{
constexpr int kHeaderHeight = 24;
constexpr int kAbMargin = 8, kAbStripWidth = 146;
constexpr int kMeterColumnWidth = 108;
constexpr float kStripShare = 0.36f, kLaneShare = 0.14f;
constexpr int kMinStrip = 160, kMaxStrip = 260;
constexpr int kMinLane = 60, kMaxLane = 110;

// Small editors make the subtractions in layoutEditor negative; such sizes become 0 here.
juce::Rectangle<int> box (int x, int y, int w, int h)
{
    return {x, y, std::max (w, 0), std::max (h, 0)};
}

int roundHalfAway (float v)
{
    return static_cast<int> (std::lround (v));
}
} // namespace

//==============================================================================
EditorLayout layoutEditor (int width, int height)
{
    EditorLayout l;
    const auto w = std::max (width, 0);
    const auto h = std::max (height, 0);

    const auto header = std::min (h, kHeaderHeight);
    l.abStrip = box (std::min (w, kAbMargin), 2, std::min (w - kAbMargin, kAbStripWidth), header - 4);

    const auto top = header;
    const auto body = h - header;
    // The minimum applies before the caps, so a short body wins over it: a 456 px body gives 164
    // px, 900 gives 260, and 100 gives all 100 and leaves nothing above.
    const auto strip = std::min (
        {kMaxStrip, body, std::max (kMinStrip, roundHalfAway (kStripShare * static_cast<float> (body)))});
    const auto above = body - strip;
    // The lane follows the same rule within what the strip left: 0.14 · 456 rounds to 64 of the
    // 292 px above.
    const auto lane = std::min (
        {kMaxLane, above, std::max (kMinLane, roundHalfAway (kLaneShare * static_cast<float> (body)))});
    // The 8 px taken off pay for the 4 px top inset and a gap above the lane. At 760 × 480 this
    // leaves 220 px, ending at y = 248, with the lane starting at 254.
    const auto upper = std::max (above - lane - 8, 0);
    const auto meterColumn = std::min (w, kMeterColumnWidth);

    l.meterPanel = box (w - meterColumn + 2, top + 4, meterColumn - 4, upper);
    l.curveView = box (4, top + 4, w - meterColumn - 8, upper);
    l.activityLane = box (4, top + above - lane + 2, w - 8, lane - 4);
    l.controlStrip = box (0, top + above, w, strip);
    return l;
}

//==============================================================================
GateEditor::GateEditor (GateProcessor& p, const qb::ui::EmbedContext& context)
    : qb::ui::EmbeddedEditor (p, context)
    , gateProcessor (p)
    , prefs (qb::ui::brandFolder(), false)
    , abStrip (chrome.theme())
    , curve (p, chrome.theme(), clock)
    , lane (p, chrome.theme(), clock)
    , strip (p, chrome.theme(), clock)
    , meters (p, chrome.theme(), clock)
{
    chrome.attach();
    clock.watchBlocks (context.blockCount);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (curve);
    addAndMakeVisible (lane);
    addAndMakeVisible (strip);
    addAndMakeVisible (meters);

    abStrip.isAActive = [this] { return gateProcessor.abActiveIsA(); };
    abStrip.onFlip = [this] { gateProcessor.toggleAB(); };
    abStrip.onCopy = [this] { gateProcessor.copyAbToOther(); };
    addAndMakeVisible (abStrip);
    abStrip.refresh();

    // Calls resized(), so it comes after the children are added.
    setSize (kWidth, kHeight);
    // The curve view starts its refresh in its own constructor; if the editor is not visible yet,
    // this stops it until it is shown.
    setViewsActive (isVisible());
}

GateEditor::~GateEditor()
{
    // Popup menus close and the look-and-feel goes while the children still exist; the size is
    // recorded in memory only (the embedded editor never writes its file).
    chrome.detach();
    prefs.setEditorSize ({getWidth(), getHeight()});
}

void GateEditor::setViewsActive (bool active)
{
    if (active)
    {
        lane.startRefresh (ActivityLane::kRefreshHz);
        curve.startRefresh (CurveView::kRefreshHz);
    }
    else
    {
        lane.stopRefresh();
        // A view hidden during a drag may get no mouse release, which would leave the host with an
        // open gesture.
        curve.cancelDrag();
        curve.stopRefresh();
    }
    strip.setActive (active);
    meters.setActive (active);
}

void GateEditor::paint (juce::Graphics& g)
{
    // Shows in the header and in the gaps between the views.
    g.fillAll (chrome.theme().background);
}

void GateEditor::resized()
{
    const auto l = layoutEditor (getWidth(), getHeight());
    abStrip.setBounds (l.abStrip);
    curve.setBounds (l.curveView);
    meters.setBounds (l.meterPanel);
    lane.setBounds (l.activityLane);
    strip.setBounds (l.controlStrip);
}

} // namespace gate::ui
