#pragma once

// A module kind's own editor as a user meets it: in a real rack window put on the desktop (a
// virtual display), the module focused, so a PeerMouse can drive it through JUCE's own event
// dispatch and its values are read from the rack's host parameters.

#include "tests/foundation/ui/MouseEvents.h"
#include "tests/rack/editor/RackWindowFixture.h"

#include <algorithm>

namespace qb::test
{
/** Shows the editor (`Editor`) of a module of `kind`: the factory chain's own when it has one,
    else one added. Skipped without a display. */
template<typename Editor, qb::rack::schema::ModuleType kind, int windowHeight = 748>
class ModuleInRackTest : public RackWindowTest
{
protected:
    void SetUp() override
    {
        RackWindowTest::SetUp();
        if (!hasDisplay())
            GTEST_SKIP() << "needs a display";
        open ({820, windowHeight});
        const auto live = processor->liveOrder();
        const auto found =
            std::find_if (live.begin(), live.end(), [] (const Identity& i) { return i.type == kind; });
        id = found != live.end() ? *found : add (kind);
        focus (id);
        editor->addToDesktop (0);
        moduleEditor = dynamic_cast<Editor*> (body().editorFor (id));
        ASSERT_NE (moduleEditor, nullptr);
        ASSERT_TRUE (moduleEditor->isShowing());
    }

    /** A parameter of the module in plain units, as the rack's host parameter holds it. */
    float plain (const char* parameterId)
    {
        auto& p = hostParameter (id, parameterId);
        return p.convertFrom0to1 (p.getValue());
    }

    Identity id;
    Editor* moduleEditor = nullptr;
};

} // namespace qb::test
