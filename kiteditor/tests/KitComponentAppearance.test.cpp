// The kit view's appearance edits: the kit's name and picture, instrument colours and
// pictures, and the instrument picture chooser.

#include "KitViewTestSupport.h"

#include "app/Utf8Paths.h"
#include "app/WorkflowEdge.h"
#include "app/platform/PlatformFolders.h"
#include "kiteditor/detail/KitText.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Snapshots.h"

#include <functional>

using kiteditor::detail::fileOf;
using kitviewtest::KitView;
using kitviewtest::padsKit;
using kitviewtest::textOf;

namespace
{
    /** An opaque picture of that size, written as PNG. */
    void writeOpaquePng (const std::filesystem::path& file, int width, int height)
    {
        juce::Image image (juce::Image::RGB, width, height, false);
        image.clear (image.getBounds(), juce::Colour (0xff3388ff));

        // The parent folders, such as "pictures/" or "elsewhere/", do not exist yet under the test
        // folder. Without this call the FileOutputStream could not open the file and no picture
        // would be written.
        std::filesystem::create_directories (file.parent_path());
        juce::FileOutputStream out (fileOf (file));
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // Produces a 32 by 32 ARGB image that is cleared to full transparency because of the true
    // argument, so it has no visible content. No folders are created here, so the parent of the
    // file must already exist.
    void writeTransparentPng (const std::filesystem::path& file)
    {
        // Unlike the RGB image in writeOpaquePng, this format has an alpha channel. That is what
        // lets every pixel be invisible.
        juce::Image image (juce::Image::ARGB, 32, 32, true);
        juce::FileOutputStream out (fileOf (file));
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // Decodes the file again to get its stored size. A file that cannot be read gives an invalid
    // image whose bounds are empty, so comparing it with any expected size fails.
    juce::Rectangle<int> pngSize (const std::filesystem::path& file)
    {
        return juce::ImageFileFormat::loadFrom (fileOf (file)).getBounds();
    }

    // The three instruments have different shapes, and the tests depend on them. "Pad 1" has a
    // sound only in its second articulation. "Floor Tom" has no sounds, and its name has a default
    // picture. "Bare" has no articulations at all.
    const std::string namedKit = "{'name': 'Kit', 'instruments': ["
                                 "{'name': 'Pad 1', 'studioId': '00000000-0000-4000-8000-000000000061', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': '', 'mapping': 'x'}, {'soundPath': 'sounds/one.k-studio', 'mapping': 'one'}]},"
                                 "{'name': 'Floor Tom', 'studioId': '00000000-0000-4000-8000-000000000062', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': '', 'mapping': 'y'}, {'soundPath': '', 'mapping': 'z'}]},"
                                 "{'name': 'Bare', 'studioId': '00000000-0000-4000-8000-000000000063', 'image': 'none', 'imagePath': '', 'articulations': []}]}";
} // namespace

TEST (KitViewAppearance, RenamingTheKitStoresTheTrimmedName)
{
    KitView kit;
    kit.open (namedKit);
    // These bytes are a snapshot of the kit file, so an edit that should write nothing can be
    // compared byte for byte.
    const auto bytes = kit.kitBytes();

    // sendNotificationSync makes the title's listener run before setText returns, so its effects
    // can be checked right away. The three spaces trim to an empty name, which is refused.
    kit.view.getKitTitle().setText ("   ", juce::sendNotificationSync);
    EXPECT_EQ (kit.kitBytes(), bytes) << "a blank name writes nothing";
    // The rejected blank name is not left in the editor. The title shows the stored name again,
    // and take() shows that nothing was reported.
    EXPECT_EQ (kit.view.getKitTitle().getText(), "Kit");
    EXPECT_TRUE (kit.take().isEmpty());

    // Leading and trailing spaces are trimmed, so " My Kit " is stored as "My Kit". The rename
    // produces exactly one notice.
    kit.view.getKitTitle().setText (" My Kit ", juce::sendNotificationSync);
    EXPECT_EQ (textOf (kit.kitOnDisk(), "name"), "My Kit");
    EXPECT_EQ (kit.view.getKitName(), "My Kit");
    EXPECT_EQ (kit.take(), juce::StringArray ("renamed 'My Kit'"));
}

TEST (KitViewAppearance, AColourLandsOnTheRepresentativeArticulation)
{
    KitView kit;
    kit.open (namedKit);

    kit.view.setInstrumentColour (0, juce::Colour (0xff3388ff));
    // This colour's alpha is not ff. The expected "8000a3ff" shows that the full ARGB value, alpha
    // included, is stored as hex text.
    kit.view.setInstrumentColour (1, juce::Colour (0x8000a3ff));

    const auto onDisk = kit.kitOnDisk();
    // "<absent>" is what textOf gives for a missing key. The articulation without a sound gets no
    // colour.
    EXPECT_EQ (textOf (onDisk["instruments"][0]["articulations"][0], "color"), "<absent>");
    EXPECT_EQ (textOf (onDisk["instruments"][0]["articulations"][1], "color"), "ff3388ff") << "the articulation with the sound";
    EXPECT_EQ (textOf (onDisk["instruments"][1]["articulations"][0], "color"), "8000a3ff") << "without sounds, the first articulation";

    // An instrument without articulations has nowhere to keep it: nothing is written.
    const auto bytes = kit.kitBytes();
    // Index 2 has no articulations and index 3 is past the three instruments. The file stays
    // byte-identical, and only one message is expected across the two calls.
    kit.view.setInstrumentColour (2, juce::Colour (0xffff2a00));
    kit.view.setInstrumentColour (3, juce::Colour (0xffff2a00));
    EXPECT_EQ (kit.kitBytes(), bytes);
    EXPECT_EQ (kit.take(), juce::StringArray ("Cannot change sound colour: Sound index is out of range"));
}

TEST (KitViewAppearance, BuiltInPicturesNoneAndTheDefaultForTheName)
{
    // Each case gives the instrument, the key passed to setInstrumentImage, and the image and
    // imagePath expected on disk.
    struct Case
    {
        size_t instrument;
        const char* key;
        const char* image;
        const char* imagePath;
    };

    // The cases run in order on one kit. An empty key picks the default for the instrument's name:
    // "Pad 1" gets "none" and "Floor Tom" gets a built-in file. An explicit key is stored as
    // given, and "none" clears the picture the second case set.
    const Case cases[] {
        { 0, "", "none", "" },
        { 1, "", "floor-tom-silver-pearl", "images/default/floor-tom-silver-pearl.png" },
        { 0, "kick-kalvor", "kick-kalvor", "images/default/kick-kalvor.png" },
        { 1, "none", "none", "" },
    };

    KitView kit;
    kit.open (namedKit);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.instrument) + " '" + c.key + "'");
        // The revision is taken before each edit so the test can show that picture edits leave it
        // unchanged.
        const auto revision = kit.view.getRevision();

        kit.view.setInstrumentImage (c.instrument, c.key);

        const auto onDisk = kit.kitOnDisk();
        EXPECT_EQ (textOf (onDisk["instruments"][static_cast<rapidjson::SizeType> (c.instrument)], "image"), c.image);
        EXPECT_EQ (textOf (onDisk["instruments"][static_cast<rapidjson::SizeType> (c.instrument)], "imagePath"), c.imagePath);
        EXPECT_EQ (kit.pad (c.instrument).getImageKey(), c.image);
        // A pad holds a valid image exactly when the stored imagePath is non-empty.
        EXPECT_EQ (kit.pad (c.instrument).getImage().isValid(), std::string (c.imagePath).size() > 0);
        EXPECT_EQ (kit.view.getRevision(), revision) << "a picture never makes a drag or chooser stale";

        // A built-in picture must exist as a real file at its relative path beside the kit file,
        // not only as a reference.
        if (*c.imagePath != 0)
        {
            EXPECT_TRUE (std::filesystem::is_regular_file (kit.view.getKitFile().parent_path() / c.imagePath));
        }
    }

    // An unknown key and an index past the three instruments each produce the same single message.
    // Neither changes the kit.
    kit.view.setInstrumentImage (0, "bogus");
    kit.view.setInstrumentImage (7, "snare");
    EXPECT_EQ (kit.take(),
               juce::StringArray ("Cannot change instrument image: Invalid instrument image selection",
                                  "Cannot change instrument image: Invalid instrument image selection"));
}

TEST (KitViewAppearance, ACopiedPictureIsScaledAndGetsAFreeName)
{
    KitView kit;
    const auto folder = kit.open (namedKit);
    const auto large = kit.folder / "pictures/Big Drum.png";
    const auto wide = kit.folder / "pictures/strip.png";
    // pathFromUtf8 is used so the non-ASCII file name reaches the filesystem intact on every
    // platform.
    const auto named = kit.folder / kalvor::studio::pathFromUtf8 ("pictures/Żółw bęben.png");
    writeOpaquePng (large, 3000, 1500);
    writeOpaquePng (wide, 1024, 100);
    writeOpaquePng (named, 64, 32);

    struct Case
    {
        std::filesystem::path chosen;
        const char* stored;
        juce::Rectangle<int> size;
    };

    // The cases run in order on instrument 0, and earlier copies stay in place. A repeated source
    // name therefore gets "-2", then "-3", before the extension. The 3000 by 1500 picture is
    // scaled to 1024 by 512, keeping its ratio. The 1024 by 100 and 64 by 32 pictures keep their
    // size.
    const Case cases[] {
        { large, "images/custom/Big Drum.png", { 1024, 512 } },
        { large, "images/custom/Big Drum-2.png", { 1024, 512 } },
        { large, "images/custom/Big Drum-3.png", { 1024, 512 } },
        { wide, "images/custom/strip.png", { 1024, 100 } },
        { named, "images/custom/Żółw bęben.png", { 64, 32 } },
        { named, "images/custom/Żółw bęben-2.png", { 64, 32 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        EXPECT_TRUE (kit.view.copyInstrumentPicture (0, c.chosen));

        const auto onDisk = kit.kitOnDisk();
        EXPECT_EQ (textOf (onDisk["instruments"][0], "image"), "custom");
        EXPECT_EQ (textOf (onDisk["instruments"][0], "imagePath"), c.stored);
        // The copy on disk is decoded again to check that the scaling was actually written, not
        // only applied to the pad's image.
        EXPECT_EQ (pngSize (folder.folder / kalvor::studio::pathFromUtf8 (c.stored)), c.size);
        EXPECT_EQ (kit.pad (0).getImageKey(), "custom");
        EXPECT_EQ (kit.pad (0).getImage().getBounds(), c.size);
    }

    // Successful copies report nothing to the owner.
    EXPECT_TRUE (kit.take().isEmpty());
}

TEST (KitViewAppearance, AnUnusablePictureChangesNothing)
{
    KitView kit;
    const auto folder = kit.open (namedKit);
    const auto transparent = kit.folder / "clear.png";
    writeTransparentPng (transparent);
    // The file has a picture extension but its contents are text. It must be refused the same way
    // as the transparent picture.
    kalvor::testsupport::writeFile (kit.folder / "notes.png", "not a picture");
    const auto bytes = kit.kitBytes();

    struct Case
    {
        std::uint64_t instrument;
        std::filesystem::path chosen;
        const char* reported;
    };

    // The index 5 case uses a valid file, yet it is refused for the instrument. The empty path
    // fails without reporting anything, so its expected joined text is empty.
    const Case cases[] {
        { 0, transparent, "Cannot change instrument picture: Choose a PNG, JPEG, or GIF picture with visible image content" },
        { 0, kit.folder / "notes.png", "Cannot change instrument picture: Choose a PNG, JPEG, or GIF picture with visible image content" },
        { 5, transparent, "Cannot change instrument picture: The selected instrument is no longer available" },
        { 0, {}, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (kalvor::studio::utf8Of (c.chosen));
        EXPECT_FALSE (kit.view.copyInstrumentPicture (c.instrument, c.chosen));
        EXPECT_EQ (kit.take().joinIntoString ("|"), c.reported);
    }

    EXPECT_EQ (kit.kitBytes(), bytes);
    // None of the failed attempts may leave an images/custom folder behind.
    EXPECT_FALSE (std::filesystem::exists (folder.folder / "images/custom"));

    // A failed write of the kit takes the copied picture away again.
    writeOpaquePng (kit.folder / "fine.png", 40, 40);
    {
        // Room for the small picture, not for the kit file.
        const kalvor::testsupport::ScopedFileSizeLimit limit (400);
        // The size limit lets the picture copy be written but makes saving the kit fail. The
        // copied picture must then be removed again.
        EXPECT_FALSE (kit.view.copyInstrumentPicture (0, kit.folder / "fine.png"));
    }
    EXPECT_EQ (kit.take(), juce::StringArray ("Cannot change instrument picture: Could not save kit: " + kalvor::studio::utf8Of (folder.kitFile)));
    // No file remains anywhere under images after the rollback, and the kit bytes match the
    // earlier snapshot.
    EXPECT_EQ (kalvor::testsupport::filesUnder (folder.folder / "images"), std::vector<std::string>());
    EXPECT_EQ (kit.kitBytes(), bytes);
}

TEST (KitViewAppearance, TheChoosersPictureIsAppliedOnlyToTheKitStateItWasOpenedIn)
{
    // meanwhile runs after the chooser opens and before "Open" is pressed. applied says whether
    // the pick should still reach the kit.
    struct Case
    {
        const char* label;
        std::function<void (KitView&)> meanwhile;
        bool applied;
    };

    // Renaming the kit and changing a colour leave the open chooser's answer usable. Rebuilding
    // the pads makes it be dropped.
    const Case cases[] {
        { "nothing happens meanwhile", [] (KitView&) {}, true },
        { "the kit is renamed", [] (KitView& kit)
          { kit.view.renameKit ("Renamed"); },
          true },
        { "a colour changes", [] (KitView& kit)
          { kit.view.setInstrumentColour (0, juce::Colour (0xffffb000)); },
          true },
        { "the pads are rebuilt", [] (KitView& kit)
          { kit.view.rebuildSoundComponents(); },
          false },
    };

    // The chooser starts in the user's pictures folder.
    const auto pictures = kalvor::studio::platform::picturesFolder();
    // The folder is created so the chooser has an existing root that the test can compare against.
    std::filesystem::create_directories (pictures);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        KitView kit;
        kit.view.addToDesktop (0); // the chooser's window takes the keyboard focus
        kit.view.setVisible (true);
        const auto folder = kit.open (namedKit);
        writeOpaquePng (kit.folder / "chosen.png", 64, 48);

        // The chooser is opened as a child component of the view, which is why the loop below
        // finds it among the view's children.
        kit.view.chooseInstrumentPicture (0);

        juce::FileChooserDialogBox* dialog = nullptr;
        // If more than one dialog box were a child, the last one found would be kept.
        for (auto* child : kit.view.getChildren())
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child))
                dialog = box;
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Choose instrument picture...");

        auto* browser = kalvor::testsupport::findDescendant<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getRoot(), fileOf (pictures));

        c.meanwhile (kit);

        // The user picks the file and presses "Open".
        browser->setRoot (fileOf (kit.folder.path()));
        browser->setFileName ("chosen.png");
        auto* open = kalvor::testsupport::findButtonTexted (*dialog, "Open");
        ASSERT_NE (open, nullptr);
        // Clicking "Open" does not apply the picture at once. The result arrives through the
        // message loop.
        open->triggerClick();

        // The chooser hands over its answer before its window goes.
        const juce::Component::SafePointer<juce::Component> window (dialog);
        // A SafePointer becomes null when the dialog is deleted. Pumping messages until then
        // ensures the chosen file has been handled before the kit is read.
        ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                             { return window == nullptr; }));

        // When the pick is dropped, imagePath keeps namedKit's empty value and no file is copied.
        EXPECT_EQ (textOf (kit.kitOnDisk()["instruments"][0], "imagePath"), c.applied ? "images/custom/chosen.png" : "");
        EXPECT_EQ (std::filesystem::exists (folder.folder / "images/custom/chosen.png"), c.applied);
    }
}

TEST (KitViewAppearance, TheKitPictureIsReferredToWhereItIs)
{
    KitView kit;
    const auto folder = kit.open (padsKit (1));
    // kit.folder is the test's scratch folder and folder.folder is the kit's own folder inside it.
    // "outside" therefore sits outside the kit folder, and "inside" sits within it.
    const auto outside = kit.folder / "elsewhere/room.png";
    const auto inside = folder.folder / "art/stage.png";
    writeOpaquePng (outside, 80, 40);
    writeOpaquePng (inside, 80, 40);
    // This list of files lets the test show that setting a kit picture copies nothing into the kit
    // folder.
    const auto filesBefore = kalvor::testsupport::filesUnder (folder.folder);

    struct Case
    {
        std::filesystem::path picture;
        const char* stored;
    };

    // The path is stored relative to the kit's folder, using ".." for a picture outside it. The
    // picture is not copied.
    for (const auto& c : { Case { outside, "../elsewhere/room.png" }, Case { inside, "art/stage.png" } })
    {
        SCOPED_TRACE (c.stored);
        kit.view.setKitPicture (c.picture);

        EXPECT_EQ (textOf (kit.kitOnDisk(), "picture"), c.stored);
        // weakly_canonical resolves ".." and other spellings, so the same file compares equal
        // however its path is written.
        EXPECT_EQ (std::filesystem::weakly_canonical (kit.view.getKitPicturePath()), std::filesystem::weakly_canonical (c.picture));
        EXPECT_EQ (kit.view.getKitPicture().getBounds(), juce::Rectangle<int> (80, 40));
    }

    EXPECT_EQ (kalvor::testsupport::filesUnder (folder.folder), filesBefore) << "nothing is copied";

    kalvor::testsupport::writeFile (kit.folder / "notes.png", "not a picture");
    // A file that is not a picture and an empty path each report their own message. The last good
    // picture stays stored.
    kit.view.setKitPicture (kit.folder / "notes.png");
    kit.view.setKitPicture ({});
    EXPECT_EQ (kit.take(),
               juce::StringArray ("Cannot change kit picture: The selected file is not a supported image",
                                  "Cannot change kit picture: Picture file is empty"));
    EXPECT_EQ (textOf (kit.kitOnDisk(), "picture"), "art/stage.png");

    // The picture is read again when the kit opens.
    kit.view.openKit (folder.kitFile);
    EXPECT_EQ (kit.view.getKitPicture().getBounds(), juce::Rectangle<int> (80, 40));
}

// The embedded typeface has Latin letters only: a title in another script draws its
// letters from an installed font that has them, not the typeface's missing-glyph boxes.
TEST (KitViewAppearance, KitTitlesOutsideLatinShowTheirLettersNotBoxes)
{
    KitView kit;
    kit.open (padsKit (1));
    auto& title = kit.view.getKitTitle();

    // dontSendNotification changes only what the title draws. No rename reaches the kit.
    const auto drawn = [&title] (const juce::String& text)
    {
        title.setText (text, juce::dontSendNotification);
        return title.createComponentSnapshot (title.getLocalBounds());
    };

    // Counts the pixels with brightness above 0.5, to show that the snapshot has some drawn
    // content.
    const auto inkOf = [] (const juce::Image& image)
    {
        int ink = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ink += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return ink;
    };

    // The two images come from the same bounds, so they have the same size and can be compared
    // pixel by pixel.
    const auto differ = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
        return false;
    };

    struct Case
    {
        const char* script;
        juce::String name;
    };

    const std::vector<Case> cases {
        { "japanese", juce::String::fromUTF8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0") }, // ドラム
        { "cyrillic", juce::String::fromUTF8 ("\xd0\x91\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd") }, // Барабан
    };

    for (const auto& c : cases)
    {
        // A private-use character no font has: the missing-glyph box, once per letter.
        const auto letters = drawn (c.name);
        // The string is repeated to the name's length, so the boxes snapshot draws as many glyphs
        // as the name does.
        const auto boxes = drawn (juce::String::repeatedString (juce::String::charToString (0x10fffd), c.name.length()));
        // The snapshots are saved so the drawings can be inspected when the comparison fails.
        kalvor::testsupport::saveSnapshot (letters, std::string ("kit-title-") + c.script);
        kalvor::testsupport::saveSnapshot (boxes, std::string ("kit-title-") + c.script + "-boxes");

        EXPECT_GT (inkOf (letters), 0) << c.script;
        EXPECT_GT (inkOf (boxes), 0) << c.script;
        // Both images have ink, so something was drawn in each. Because they differ, the letters
        // were not drawn as the same boxes.
        EXPECT_TRUE (differ (letters, boxes)) << c.script << ": the title shows missing-glyph boxes";
    }
}

namespace
{
    // edge is the site name that the fault hook is called with. trigger reaches that site, and
    // title is the start of the expected message.
    struct KitViewEdge
    {
        const char* edge;
        std::function<void (KitComponent&)> trigger;
        const char* title;
    };
} // namespace

// A fault at an edge of the kit view (a key, a button, the title, the panel) reaches the
// view's owner as the failure of that step, and the kit is left as it was.
TEST (KitViewAppearance, AFaultAtAnEdgeIsReportedAndTheKitStaysAsItWas)
{
    // Each edge is driven the way a user would drive it: a key, the title, a button found by id,
    // or a panel selection.
    const std::vector<KitViewEdge> edges {
        { "kit view key", [] (KitComponent& view)
          { view.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)); },
          "Cannot change kit" },
        { "kit title", [] (KitComponent& view)
          { view.getKitTitle().setText ("Renamed", juce::sendNotificationSync); },
          "Cannot rename kit" },
        { "add instrument button", [] (KitComponent& view)
          { kalvor::testsupport::findComponentByIdAs<juce::Button> (view, "kit-add-sound")->triggerClick(); },
          "Cannot add sound" },
        { "articulation panel", [] (KitComponent& view)
          { view.getArticulationPanel().onArticulationSelected (0); },
          "Cannot change kit" },
    };

    for (const auto& edge : edges)
    {
        KitView kit;
        // A fresh kit for each edge keeps one fault from affecting the next case. padsKit(2) is
        // named "Pads", which the last check relies on.
        kit.open (padsKit (2));
        const auto before = kalvor::testsupport::readFile (kit.view.getKitFile());
        const std::string name = edge.edge;

        {
            // The hook is called at each edge site but throws only when the site matches this
            // case's name. The fault stays active only inside this block.
            const workflowedge::ScopedFault fault ([name] (std::string_view at)
                                                   {
                                                       if (at == name)
                                                           throw std::runtime_error ("Injected fault at the " + name); });
            edge.trigger (kit.view);
            // Some edges post their work to the message queue, so posted messages are delivered
            // while the fault is still in scope.
            ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
        }

        // Exactly one message reaches the owner: the step's title, then ": ", then the exception
        // text.
        EXPECT_EQ (kit.take(), juce::StringArray (juce::String (edge.title) + ": Injected fault at the " + name)) << name;
        EXPECT_EQ (kalvor::testsupport::readFile (kit.view.getKitFile()), before) << name;
        EXPECT_EQ (kit.view.getKitName(), "Pads") << name;
    }
}
