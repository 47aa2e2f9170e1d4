// Paints the chain preset menu and dialogs as the rack window shows them, in Aqua, Neutral and
// Amber muted, for a person to look at: <build>/gallery/chainpresets-menu|save|replace|
// notification|row-<theme>.png (the row: the chain name button with a user preset marked). The
// menu lists the factory chains and three user presets: one marked (ticked), one that cannot be
// read (disabled, its reason below it). Checks that each window painted something and is drawn
// in the window's look, and that a dialog draws its icon whole inside the window and clear of
// its text. Also, in the default theme, the menu, the Save dialog and the rack's
// chain-name button with names in scripts the brand font lacks
// (chainpresets-scripts-menu|save|rack.png).

#include "foundation/ui/BrandFolder.h"
#include "rack/editor/RackPrefs.h"
#include "rack/presets/ChainPresetStore.h"
#include "rack/presets/ui/ChainPresetController.h"
#include "tests/foundation/ui/AlertDrawing.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/rack/presets/ui/ChainPresetTestSupport.h"
#include "tests/rack/presets/ui/ChainPresetWindowFixture.h"

namespace
{
using qb::rack::ui::ChainPresetController;

class ChainPresetGallery : public qb::test::ChainPresetWindowTest
{
protected:
    void openIn (const qb::test::GalleryLook& look)
    {
        {
            auto prefs = this->prefs();
            prefs.setThemeId (look.theme);
            prefs.setMutedColours (look.muted);
        }
        openOnDesktop();
    }

    /** Paints the window on top (menu or dialog), checks it and writes the sheet. */
    void writeSheet (const juce::String& kind, const qb::test::GalleryLook& look)
    {
        auto* window = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (window, nullptr) << kind;
        EXPECT_EQ (&window->getLookAndFeel(), &body().lookAndFeel) << kind;
        const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
        EXPECT_FALSE (qb::test::isBlank (image)) << kind;
        EXPECT_GT (qb::test::countMarked (image, image.getBounds(), body().currentTheme().background), 500)
            << kind;
        ASSERT_TRUE (qb::test::writePng (image, juce::File (QB_GALLERY_DIR),
                                         "chainpresets-" + kind + "-" + look.name + ".png"));
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (window))
        {
            EXPECT_EQ (qb::test::alertIconFault (*alert), "") << kind;
        }
    }
};

TEST_F (ChainPresetGallery, PaintsTheMenuAndTheDialogsInThreeThemes)
{
    for (const auto& look : qb::test::kGalleryLooks)
    {
        SCOPED_TRACE (look.name);
        openIn (look);
        if (look.theme == qb::test::kGalleryLooks[0].theme)
        {
            qb::test::saveUserPreset (*processor, "Drum room");
            qb::test::saveUserPreset (*processor, "Vocal bus");
            qb::test::writeUnreadablePreset ("Old session");
        }
        processor->markChainPreset ({"Vocal bus", false, "user:Vocal bus.qbrackpreset"});

        // The chain row with the marked user preset: its "User" tag before the name.
        for (int i = 0; i < 8; ++i)
            tick();
        ASSERT_TRUE (body().chainName.showsUserTag());
        const auto row =
            body().chainName.createComponentSnapshot (body().chainName.getLocalBounds(), true, 2.0f);
        ASSERT_TRUE (qb::test::writePng (row, juce::File (QB_GALLERY_DIR),
                                         juce::String ("chainpresets-row-") + look.name + ".png"));

        body().chainName.onClick();
        qb::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; });
        writeSheet ("menu", look);
        closeTopWindow();

        const auto presenters = ChainPresetController::defaultPresenters (body().chainName);
        const auto refused = qb::rack::presets::makeDefaultUserStore (processor->descriptorTable())
                                 ->prepareSave ("Drums/Bus")
                                 .status.message;
        presenters.nameDialog ({"Drums/Bus", refused}, [] (std::optional<juce::String>) {});
        writeSheet ("save", look);
        closeTopWindow();

        presenters.confirmation ({"Replace user preset",
                                  "Replace \"Vocal bus\"? Its name will be saved as \"vocal bus\".",
                                  "Replace", true},
                                 [] (bool) {});
        writeSheet ("replace", look);
        closeTopWindow();

        presenters.notification ("The chain could not be loaded. The current Rozu is unchanged.", false);
        writeSheet ("notification", look);
        closeTopWindow();
    }
}

TEST_F (ChainPresetGallery, PaintsNamesInScriptsTheBrandFontLacks)
{
    const auto look = qb::test::kGalleryLooks[0];
    openIn (look);
    const auto japanese =
        juce::String::fromUTF8 ("\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab"); // ボーカル
    for (const auto* utf8 : {"\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab",     // ボーカル
                             "\xce\xa6\xcf\x89\xce\xbd\xce\xae",                     // Φωνή
                             "\xd8\xb5\xd9\x88\xd8\xaa",                             // صوت
                             "\xf0\x9f\x8e\xb8 Guitar",                              // 🎸 Guitar
                             "Cafe\xcc\x81"})                                        // Cafe + U+0301
        qb::test::saveUserPreset (*processor, juce::String::fromUTF8 (utf8));
    processor->markChainPreset ({japanese, false, "user:" + japanese + ".qbrackpreset"});
    qb::test::pumpUntil ([&] { return body().chainName.getButtonText().contains (japanese); }, 2000);

    const auto rack = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (qb::test::writePng (rack, juce::File (QB_GALLERY_DIR),
                                     "chainpresets-scripts-rack-" + juce::String (look.name) + ".png"));

    body().chainName.onClick();
    qb::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; });
    writeSheet ("scripts-menu", look);
    closeTopWindow();

    const auto presenters = ChainPresetController::defaultPresenters (body().chainName);
    presenters.nameDialog (
        {juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8 \xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab "
                                 "\xce\xa6\xcf\x89\xce\xbd\xce\xae Cafe\xcc\x81"),
         {}},
        [] (std::optional<juce::String>) {});
    writeSheet ("scripts-save", look);
    closeTopWindow();
}
} // namespace
