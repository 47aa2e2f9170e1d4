/*
 * Checks the image processor as the rack sees it, through the Module interface that
 * makeImageModule returns. The fixture builds a parameter source and a module on top of it; the
 * tests then query the module, prepare its processor or have it create an editor. A last test
 * gives the factory an incomplete source and expects the exception to reach the caller.
 */
#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "modules/image/ParameterLayout.h"
#include "modules/image/QuillbrookImageAudioProcessor.h"
#include "modules/image/ui/ImageEditor.h"
#include "tests/support/ForeignEditor.h"
#include "tests/support/LayoutParameterSource.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// The module works on parameters owned by source. Members are destroyed in reverse order, so
// source has to stay declared first to outlive it.
struct ImageModuleTest : ::testing::Test
{
    qb::test::LayoutParameterSource source{qb::image::createParameterLayout()};
    std::unique_ptr<qb::rack::Module> module = qb::rack::makeImageModule (&source);
};
} // namespace

TEST_F (ImageModuleTest, describesItselfToTheRack)
{
    EXPECT_EQ (module->key(), qb::rack::schema::ModuleType::Image);
    EXPECT_EQ (module->displayName(), "Image");
    EXPECT_NE (dynamic_cast<qb::image::QuillbrookImageAudioProcessor*> (module->processor()), nullptr);
    EXPECT_FALSE (module->hasSidechainBus());
    EXPECT_FALSE (module->skipsLaterModules());
    EXPECT_EQ (module->maxLatencyMs(), 1.0f);
    EXPECT_EQ (module->gainReductionDb(), 0.0f);
    EXPECT_EQ (module->linkedPartnerFor ("width"), nullptr);

    // The outer sizes are 0.85 and 1.2 times the middle one without fractions: 760 * 0.85 = 646,
    // and 472 * 1.2 = 566.4 becomes 566.
    const auto ladder = module->contentSizeLadder();
    EXPECT_EQ (ladder[0], juce::Point<int> (646, 401));
    EXPECT_EQ (ladder[1], juce::Point<int> (760, 472));
    EXPECT_EQ (ladder[2], juce::Point<int> (912, 566));
}

TEST_F (ImageModuleTest, handsOutTheSourcesParameterObjects)
{
    EXPECT_EQ (module->parameter ("width"), source.findParameter ("width"));
    EXPECT_EQ (module->parameter ("monoHz"), source.findParameter ("monoHz"));
    // An id that the layout does not contain gives null instead of failing.
    EXPECT_EQ (module->parameter ("b0Attack"), nullptr);
}

TEST_F (ImageModuleTest, addsNoLatencyAndNoTail)
{
    auto& p = *module->processor();
    // Latency is read only after prepareToPlay, since a processor may set it there.
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (module->latencyForAudio (48000.0, p.getLatencySamples()), 0);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
}

TEST_F (ImageModuleTest, ignoresEditorsItDidNotMake)
{
    qb::test::expectForeignEditorIgnored (*module);
}

TEST_F (ImageModuleTest, createsItsEditorAndPassesTheThemeAndTooltipsThrough)
{
    // Declared before the editor, so the temporary home is still in place when the editor is
    // destroyed.
    qb::test::TemporaryHome home;
    qb::ui::EmbedContext context;
    context.embedded = true;
    // The caller owns the returned editor, hence the unique_ptr.
    std::unique_ptr<juce::AudioProcessorEditor> editor (module->createEmbeddedEditor (context));
    auto* image = dynamic_cast<qb::image::ui::ImageEditor*> (editor.get());
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (module->openGrowth (*editor), 0);

    module->pushEmbeddedTheme (*editor, qb::ui::ThemeId::violet, true);
    EXPECT_EQ (image->theme(), qb::ui::Theme::forId (qb::ui::ThemeId::violet, true));
    module->pushEmbeddedTooltipsEnabled (*editor, false);
    // Disabled tooltips show up as the largest possible delay.
    EXPECT_EQ (image->tooltipDelayMs(), std::numeric_limits<int>::max());
}

TEST (ImageModuleFactory, letsTheProcessorsRefusalPass)
{
    // Hides just "balance" and passes other ids on, so one absent parameter is enough to make
    // construction throw.
    struct Missing final : qb::test::LayoutParameterSource
    {
        Missing()
            : LayoutParameterSource (qb::image::createParameterLayout())
        {
        }
        juce::RangedAudioParameter* findParameter (const juce::String& id) const override
        {
            return id == "balance" ? nullptr : LayoutParameterSource::findParameter (id);
        }
    } missing;
    EXPECT_THROW (qb::rack::makeImageModule (&missing), std::invalid_argument);
}
