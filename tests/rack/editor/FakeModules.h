#pragma once

// Stand-in modules for the rack window's tests, installed through
// RackV3Processor::factoryChooserForTests: every kind is a pass-through module whose embedded
// editor records its life. An editor notes whether its module was still alive when it was
// destroyed, what the rack pushed into it (theme, tooltips) and holds two rotary sliders (one
// nested) and a linear one, so the inactive-knob marking can be seen. Per kind, tests choose
// the content sizes, the open growth, a size constrainer, whether the module makes an editor at
// all, whether it auditions, the gain reduction it reports, the EQ band its editor has selected
// and parameter ids it pretends not to have.

#include "foundation/module/Module.h"
#include "foundation/module/ProcessorModule.h"
#include "foundation/parameters/ExternalParameterSource.h"
#include "foundation/ui/EmbedContext.h"
#include "rack/editor/FooterStatus.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/rack/engine/TestModules.h"

#include <array>
#include <atomic>
#include <memory>

namespace qb::test
{
using qb::rack::schema::ModuleType;

/** What the fakes of one kind do; reset by FakeModules. */
struct FakeKind
{
    qb::rack::Module::SizeLadder ladder{};
    int openGrowth = 0;
    juce::Point<int> constrainerMinimum; ///< (0, 0): no constrainer
    bool makesEditor = true;
    bool auditioning = false;
    /** What ownPlayState answers; normal lets the kind's "bypass" parameter (when it has one)
        answer bypassed while it is on, as the real adapters do. */
    qb::rack::OwnPlayState playState = qb::rack::OwnPlayState::normal;
    float gainReductionDb = 0.0f;
    int selectedBand = -1;               ///< what selectedBandForDock answers for an editor of this kind
    juce::StringArray missingParameters; ///< ids parameter() answers null for
};

/** Counts over all fake editors of the running test. */
struct FakeEditorLog
{
    int created = 0;
    int destroyed = 0;
    /** Editors destroyed after their module: must stay 0. */
    int destroyedAfterModule = 0;
    /** Embedded-editor requests, also those answered with null. */
    int requests = 0;
};

inline std::array<FakeKind, qb::rack::schema::kTypeCount>& fakeKinds()
{
    static std::array<FakeKind, qb::rack::schema::kTypeCount> kinds;
    return kinds;
}

inline FakeEditorLog& fakeEditorLog()
{
    static FakeEditorLog log;
    return log;
}

inline FakeKind& fakeKind (ModuleType type)
{
    return fakeKinds()[static_cast<size_t> (type)];
}

class FakeModule;

/** An embedded editor that records its life and what the rack pushes into it. */
class FakeEditor final : public juce::AudioProcessorEditor
{
public:
    FakeEditor (FakeModule& module, const qb::ui::EmbedContext& context);
    ~FakeEditor() override;

    qb::ui::EmbedContext context;
    qb::ui::ThemeId theme;
    bool muted;
    bool tooltips;
    int themePushes = 0;

    juce::Slider knob{juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox};
    juce::Slider fader{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};
    juce::Component group;
    juce::Slider nestedKnob{juce::Slider::Rotary, juce::Slider::NoTextBox};

private:
    std::shared_ptr<std::atomic<bool>> moduleAlive;
    std::unique_ptr<juce::ComponentBoundsConstrainer> limits;
};

/** A pass-through module of one kind whose parameters are the rack's own. */
class FakeModule final : public qb::rack::Module
{
public:
    FakeModule (ModuleType type, qb::parameters::ExternalParameterSource* source)
        : kind (type)
        , parameters (source)
    {
    }
    ~FakeModule() override { alive->store (false); }

    ModuleType key() const override { return kind; }
    juce::String displayName() const override { return qb::rack::ui::typeLabel (kind); }
    juce::AudioProcessor* processor() override { return &proc; }
    bool hasSidechainBus() const override { return false; }
    bool skipsLaterModules() const override { return fakeKind (kind).auditioning; }
    qb::rack::OwnPlayState ownPlayState() const override
    {
        if (fakeKind (kind).playState != qb::rack::OwnPlayState::normal)
            return fakeKind (kind).playState;
        return qb::rack::SwitchRead (parameters, "bypass").isOn() ? qb::rack::OwnPlayState::bypassed
                                                                  : qb::rack::OwnPlayState::normal;
    }
    float maxLatencyMs() const override { return 10.0f; }
    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext& context) override
    {
        ++fakeEditorLog().requests;
        return fakeKind (kind).makesEditor ? new FakeEditor (*this, context) : nullptr;
    }
    SizeLadder contentSizeLadder() const override { return fakeKind (kind).ladder; }
    int openGrowth (juce::AudioProcessorEditor&) const override { return fakeKind (kind).openGrowth; }
    void pushEmbeddedTheme (juce::AudioProcessorEditor& editor, qb::ui::ThemeId theme, bool muted) override
    {
        auto& fake = dynamic_cast<FakeEditor&> (editor);
        fake.theme = theme;
        fake.muted = muted;
        ++fake.themePushes;
    }
    void pushEmbeddedTooltipsEnabled (juce::AudioProcessorEditor& editor, bool enabled) override
    {
        dynamic_cast<FakeEditor&> (editor).tooltips = enabled;
    }
    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        if (parameters == nullptr || fakeKind (kind).missingParameters.contains (id))
            return nullptr;
        return parameters->findParameter (id);
    }
    float gainReductionDb() const override { return fakeKind (kind).gainReductionDb; }
    int selectedBandForDock (juce::AudioProcessorEditor&) const override
    {
        return fakeKind (kind).selectedBand;
    }
    juce::RangedAudioParameter* linkedPartnerFor (const juce::String&) override { return nullptr; }

    const ModuleType kind;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    PassThroughProcessor proc;

private:
    qb::parameters::ExternalParameterSource* parameters;
};

inline FakeEditor::FakeEditor (FakeModule& module, const qb::ui::EmbedContext& c)
    : juce::AudioProcessorEditor (module.proc)
    , context (c)
    , theme (c.theme)
    , muted (c.mutedColours)
    , tooltips (c.tooltipsEnabled)
    , moduleAlive (module.alive)
{
    ++fakeEditorLog().created;
    addAndMakeVisible (knob);
    addAndMakeVisible (fader);
    addAndMakeVisible (group);
    group.addAndMakeVisible (nestedKnob);
    if (const auto minimum = fakeKind (module.kind).constrainerMinimum; minimum.x > 0)
    {
        limits = std::make_unique<juce::ComponentBoundsConstrainer>();
        limits->setMinimumSize (minimum.x, minimum.y);
        setConstrainer (limits.get());
    }
}

inline FakeEditor::~FakeEditor()
{
    ++fakeEditorLog().destroyed;
    if (!moduleAlive->load())
        ++fakeEditorLog().destroyedAfterModule;
    setConstrainer (nullptr);
}

template<ModuleType Kind>
std::unique_ptr<qb::rack::Module> makeFakeModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<FakeModule> (Kind, source);
}

/** The factory of the fake of each kind. */
inline qb::rack::ModuleInstance::Factory chooseFakeModule (ModuleType type)
{
    switch (type)
    {
        case ModuleType::Eq:
            return &makeFakeModule<ModuleType::Eq>;
        case ModuleType::Comp:
            return &makeFakeModule<ModuleType::Comp>;
        case ModuleType::DeEss:
            return &makeFakeModule<ModuleType::DeEss>;
        case ModuleType::Gate:
            return &makeFakeModule<ModuleType::Gate>;
        case ModuleType::Limit:
            return &makeFakeModule<ModuleType::Limit>;
        case ModuleType::Color:
            return &makeFakeModule<ModuleType::Color>;
        case ModuleType::Image:
            return &makeFakeModule<ModuleType::Image>;
        case ModuleType::Attack:
            return &makeFakeModule<ModuleType::Attack>;
        case ModuleType::Delay:
            return &makeFakeModule<ModuleType::Delay>;
    }
    return nullptr;
}

/** Installs the fakes for the racks made while it lives, with every kind reset. */
struct FakeModules
{
    FakeModules()
    {
        fakeKinds() = {};
        fakeEditorLog() = {};
        qb::rack::RackV3Processor::factoryChooserForTests.store (&chooseFakeModule);
    }
    ~FakeModules() { qb::rack::RackV3Processor::factoryChooserForTests.store (nullptr); }
};

} // namespace qb::test
