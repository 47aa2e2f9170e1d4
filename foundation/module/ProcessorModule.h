#pragma once

#include "foundation/module/Module.h"
#include "foundation/parameters/ExternalParameterSource.h"

#include <utility>

namespace qb::rack
{
/** `editor` as this kind's own editor type, or null when the rack handed a foreign editor.
    The editor-taking operations (openGrowth, theme and tooltip pushes) only ever get the
    editor their adapter created; anything else is ignored, asserted in debug builds, and never
    thrown through the rack window's timer or menu callbacks. Message thread. */
template<typename Editor>
Editor* ownEditor (juce::AudioProcessorEditor& editor) noexcept
{
    auto* own = dynamic_cast<Editor*> (&editor);
    jassert (own != nullptr);
    return own;
}

template<typename Editor>
const Editor* ownEditor (const juce::AudioProcessorEditor& editor) noexcept
{
    auto* own = dynamic_cast<const Editor*> (&editor);
    jassert (own != nullptr);
    return own;
}

/** A lock-free reader of one of the source's switch parameters (a module's own bypass, say):
    on at a plain value of 0.5 or more, off when the source lacks it. Any thread. */
class SwitchRead
{
public:
    SwitchRead (const qb::parameters::ExternalParameterSource* source, const char* parameterId)
        : read (source != nullptr ? source->findRawParameter (parameterId)
                                  : qb::parameters::RawParameterRead())
    {
    }

    bool isOn() const noexcept { return read.isComplete() && read() >= 0.5f; }

private:
    qb::parameters::RawParameterRead read;
};

/** The answers every kind's adapter shares. The adapter holds its processor by value. While a
    kind's editor is not part of this build, the rack shows no embedded editor for it: the
    adapter offers none, so the operations that take an editor (only ever one of its own, see
    ownEditor) have nothing to act on, and any editor handed to them is left alone rather than
    failing a cast inside the rack. This is the one place that says so; a kind whose editor joins
    the build derives from EditorModule instead. No band is docked, no parameter has a linked
    partner and there is no gain-reduction meter unless a kind overrides.

    A kind derives from ProcessorModule<ItsProcessor> (or EditorModule), forwards its
    constructor arguments to the processor and supplies its own identity, sizes, latency,
    sidechain, audition and parameter lookup answers. */
template<typename Processor>
class ProcessorModule : public Module
{
public:
    juce::AudioProcessor* processor() override { return &proc; }

    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext&) override
    {
        return nullptr;
    }
    int openGrowth (juce::AudioProcessorEditor&) const override { return 0; }
    void pushEmbeddedTheme (juce::AudioProcessorEditor&, qb::ui::ThemeId, bool) override {}
    void pushEmbeddedTooltipsEnabled (juce::AudioProcessorEditor&, bool) override {}

    float gainReductionDb() const override { return 0.0f; }
    int selectedBandForDock (juce::AudioProcessorEditor&) const override { return -1; }
    juce::RangedAudioParameter* linkedPartnerFor (const juce::String&) override { return nullptr; }

protected:
    template<typename... Args>
    explicit ProcessorModule (Args&&... processorArgs)
        : proc (std::forward<Args> (processorArgs)...)
    {
    }

    Processor proc;
};

/** A ProcessorModule whose kind has an editor the rack embeds: `Editor` is made as
    Editor (processor, context) and takes the rack's theme and tooltip pushes through
    applyEmbeddedTheme and setEmbeddedTooltipsEnabled (every module editor has both, from
    qb::ui::EmbeddedEditor). Only an editor this adapter made is acted on (ownEditor). The editor
    type is only a template argument here, so the engine includes no editor code: the kind's
    adapter file, which includes its editor, instantiates this. Message thread. */
template<typename Processor, typename Editor>
class EditorModule : public ProcessorModule<Processor>
{
public:
    /** The caller owns the editor. */
    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext& context) override
    {
        return new Editor (this->proc, context);
    }

    void pushEmbeddedTheme (juce::AudioProcessorEditor& editor, qb::ui::ThemeId theme, bool muted) override
    {
        if (auto* own = ownEditor<Editor> (editor))
            own->applyEmbeddedTheme ({theme, muted});
    }

    void pushEmbeddedTooltipsEnabled (juce::AudioProcessorEditor& editor, bool enabled) override
    {
        if (auto* own = ownEditor<Editor> (editor))
            own->setEmbeddedTooltipsEnabled (enabled);
    }

protected:
    using ProcessorModule<Processor>::ProcessorModule;
};

} // namespace qb::rack
