// Renders the Image editor for people to look at: build/gallery/image-<size>-<theme>.png at the
// three content sizes in Aqua, Neutral and muted Amber, plus image-760x472-aqua-mono (a mono
// track) and image-760x472-aqua-off (the rack's processing display off). The programme: a mono
// 60 Hz bass, independent noise above 2 kHz on each side and a 500 Hz tone panned left, through
// Width 1.4 and Mono Range 150 Hz, ticked at 30 Hz as the rack would for 1.5 s.

#include "foundation/ui/InterfaceIds.h"
#include "modules/image/ui/ImageEditor.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/image/ui/ImageUiFixture.h"

using namespace qb::image::ui;

namespace
{
struct GalleryFixture : qb::image::test::ImageUiFixture
{
    const juce::File folder{QB_GALLERY_DIR};

    void SetUp() override
    {
        set ("width", 1.4f);
        set ("monoHz", 150.0f);
        prepare (48000.0);
    }

    std::unique_ptr<ImageEditor> makeEditor (qb::ui::ThemeId themeId, bool muted)
    {
        qb::ui::EmbedContext context;
        context.embedded = true;
        context.theme = themeId;
        context.mutedColours = muted;
        return std::make_unique<ImageEditor> (*processor, context);
    }

    void play (ImageEditor& editor)
    {
        feed (qb::image::test::galleryMix (sampleRate, 1.5), [&] { editor.refreshClock().tick(); });
    }

    void write (ImageEditor& editor, const juce::String& name)
    {
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        EXPECT_FALSE (qb::test::isBlank (image));
        ASSERT_TRUE (qb::test::writePng (image, folder, name));
    }
};
} // namespace

TEST_F (GalleryFixture, WritesTheImageEditorAtEverySizeInThreeThemes)
{
    for (const auto& size : {juce::Point<int> (646, 401), {760, 472}, {912, 566}})
        for (const auto& look : qb::test::kGalleryLooks)
        {
            const auto name =
                "image-" + juce::String (size.x) + "x" + juce::String (size.y) + "-" + look.name + ".png";
            SCOPED_TRACE (name);
            auto editor = makeEditor (look.theme, look.muted);
            editor->setSize (size.x, size.y);
            editor->setVisible (true);
            play (*editor);

            EXPECT_TRUE (editor->stereoField().showsDots());
            EXPECT_TRUE (editor->fieldPanel().headerRightText().startsWith ("Spread "));
            EXPECT_TRUE (editor->correlationPanel().headerRightText().startsWith ("+0."));
            write (*editor, name);
        }
}

TEST_F (GalleryFixture, WritesTheMonoTrackAndTheSwitchedOffSheets)
{
    {
        prepare (48000.0, juce::AudioChannelSet::mono());
        auto editor = makeEditor (qb::ui::ThemeId::aqua, false);
        editor->setSize (760, 472);
        editor->setVisible (true);
        play (*editor);
        EXPECT_EQ (editor->footerLine().runs()[0].text, "MONO TRACK  /  ");
        write (*editor, "image-760x472-aqua-mono.png");
    }
    {
        prepare (48000.0);
        juce::Component holder;
        holder.getProperties().set (qb::ui::processingDisplayProperty, false);
        auto editor = makeEditor (qb::ui::ThemeId::aqua, false);
        editor->setSize (760, 472);
        holder.addAndMakeVisible (*editor);
        play (*editor);
        EXPECT_EQ (editor->stereoField().centreWord(), "Not processing");
        write (*editor, "image-760x472-aqua-off.png");
        holder.removeChildComponent (editor.get());
    }
}
