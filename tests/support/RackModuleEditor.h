#pragma once

// A module kind's own editor as the rack embeds it: a real rack holding one instance of the
// kind, prepared stereo at 48 kHz in 512-sample blocks, and the editor made by that module's
// adapter with an embedded context. Its controls therefore sit on the rack's own parameter
// objects (the engine's proxies), not on a test stand-in. HOME points at a temporary folder
// first, so the editors read no preference file of the machine. Message thread only.

#include "foundation/module/Identity.h"
#include "foundation/ui/EmbedContext.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace qb::test
{
template<typename Editor>
struct RackModuleEditor
{
    using ModuleType = qb::rack::schema::ModuleType;
    using Identity = qb::rack::schema::Identity;

    /** Adds the kind to a new rack unless the factory chain holds it, focuses it and opens its
        editor (shown, at its own default size) in `look`. */
    explicit RackModuleEditor (ModuleType type, qb::ui::ThemeChoice look = {})
    {
        rack = std::make_unique<qb::rack::RackV3Processor>();
        rack->prepareToPlay (48000.0, 512);
        const auto live = rack->liveOrder();
        const auto held =
            std::find_if (live.begin(), live.end(), [type] (const Identity& i) { return i.type == type; });
        if (held == live.end())
        {
            EXPECT_TRUE (rack->addModule (type));
            identity = rack->liveOrder().back();
        }
        else
            identity = *held;
        EXPECT_TRUE (rack->focusModule (identity));
        lease = rack->acquireEditorModule (identity);
        if (lease.get() == nullptr)
        {
            ADD_FAILURE() << "the rack's plan holds no such module";
            return;
        }

        qb::ui::EmbedContext context;
        context.embedded = true;
        context.theme = look.id;
        context.mutedColours = look.muted;
        owned.reset (lease.get()->createEmbeddedEditor (context));
        editor = dynamic_cast<Editor*> (owned.get());
        EXPECT_NE (editor, nullptr) << "the adapter makes the kind's own editor";
        if (editor != nullptr)
            editor->setVisible (true);
    }

    ~RackModuleEditor()
    {
        owned.reset(); // the editor goes before the lease that keeps its module
        lease = {};
        rack.reset();
    }

    /** The parameter object the module's editor controls write to, by the kind's parameter id. */
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = lease.get()->parameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
    /** Its current value in plain units. */
    float plainValue (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }
    /** Writes a plain value as the host would, through the rack's host parameter. */
    void setPlainValue (const juce::String& id, float plain)
    {
        auto* host = rack->parameter (qb::rack::schema::hostNativeId (identity, id));
        ASSERT_NE (host, nullptr) << id;
        host->setValueNotifyingHost (host->convertTo0to1 (plain));
    }

    TemporaryHome home;
    std::unique_ptr<qb::rack::RackV3Processor> rack;
    Identity identity{};
    qb::rack::RackV3Processor::EditorLease lease;
    std::unique_ptr<juce::AudioProcessorEditor> owned;
    Editor* editor = nullptr;
};
} // namespace qb::test
