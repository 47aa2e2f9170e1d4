// The Gate editor as the rack shows it, on a real rack window put on the desktop (a virtual
// display): its time value boxes show the editors' rounded millisecond texts while a typed time
// reaches the rack's host parameter unrounded. A mouse whose events JUCE dispatches itself
// (PeerMouse) opens the boxes; keys are pressed in them.

#include "modules/gate/ui/GateEditor.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/rack/editor/ModuleInRackFixture.h"

using namespace gate::ui;

namespace
{
using GateInRack = qb::test::ModuleInRackTest<GateEditor, qb::rack::schema::ModuleType::Gate>;
} // namespace

TEST_F (GateInRack, TimeBoxesShowRoundedTextsAndTypedTimesKeepFullPrecision)
{
    auto& strip = moduleEditor->controlStrip();
    struct Case
    {
        ControlStrip::Knob knob;
        const char* parameterId;
        const char* typed;
        float plain;
        const char* shown;
    };
    const Case cases[] = {
        {ControlStrip::hold, "hold_ms", "37.4821", 37.4821f, "37.5 ms"},
        {ControlStrip::hold, "hold_ms", "125.5", 125.5f, "126 ms"},
        {ControlStrip::release, "release_ms", "1234.56", 1234.56f, "1235 ms"},
        {ControlStrip::attack, "attack_ms", "0.25", 0.25f, "0.3 ms"},
        {ControlStrip::lookahead, "lookahead_ms", "3", 3.0f, "3.0 ms"},
    };
    qb::test::PeerMouse mouse (*editor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameterId) + " typed " + c.typed);
        auto& knob = strip.knob (c.knob);
        ASSERT_TRUE (qb::test::typeIntoValueBox (mouse, knob, c.typed));
        EXPECT_NEAR (plain (c.parameterId), c.plain, 2e-5f * std::max (1.0f, c.plain));
        EXPECT_EQ (qb::test::valueBoxOf (knob)->getText(), juce::String (c.shown));
    }
}
