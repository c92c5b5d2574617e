// Capturing a kit from the in-tree test instrument on the real main screen: the picker for
// the open kit, the bulk capture page shown in place of the kit view and its way back, the
// main screen held while the page works, and finished sounds committed into the open kit.

#include "main/tests/MainScreenCaptureFixture.h"

#include "testsupport/KitFolderFixtures.h"

using kalvor::testsupport::pumpMessagesUntil;
using namespace capturescreentest;

namespace
{
    using BulkPage = kalvor::pluginhost::BulkPluginCaptureComponent;

    juce::var readJson (const std::filesystem::path& file)
    {
        return juce::JSON::parse (screenfiles::toFile (file));
    }

    /** The instrument of the kit named so, or a void var. */
    juce::var instrumentNamed (const juce::var& kit, const juce::String& name)
    {
        if (auto* instruments = kit["instruments"].getArray())
            for (const auto& instrument : *instruments)
                if (instrument["name"].toString() == name)
                    return instrument;

        return {};
    }
} // namespace

class MainScreenKitCapture : public MainScreenCapture
{
protected:
    /** Opens the example kit and the bulk capture page for the test instrument, loaded. */
    BulkPage* openKitCapturePage()
    {
        kit = openExampleKit();
        mainScreen->menuItemSelected (captureCommand, 0);
        auto* picker = waitForPicker();
        if (picker == nullptr)
            return nullptr;

        EXPECT_EQ (mainScreen->getPluginPickerWindow()->getName(), "Capture kit: choose an instrument plug-in");
        EXPECT_EQ (mainScreen->getBulkCaptureKitFile(), kit.kitFile);
        chooseTestInstrument (*picker);
        pumpMessagesUntil ([this]
                           { return mainScreen->getBulkCaptureView() != nullptr; });
        auto* page = mainScreen->getBulkCaptureView();
        if (page != nullptr)
            pumpMessagesUntil ([page]
                               { return ! page->isBusy(); });
        return page;
    }

    /** A sound project in the kit folder, as a finished capture leaves it. */
    juce::File capturedSound (const std::string& name)
    {
        const auto file = kit.folder / "captured" / (name + ".k-studio");
        kalvor::testsupport::writeFile (file, kalvor::testsupport::soundProjectText (name, "[]"));
        return screenfiles::toFile (file);
    }

    juce::Result commit (const juce::File& sound,
                         const kalvor::pluginhost::BulkCaptureInstrument& row,
                         std::vector<BulkPage::CapturedControllerSound> group = {},
                         std::optional<std::uint64_t> generation = {})
    {
        return mainScreen->finishKitCapture (generation.value_or (mainScreen->getCaptureGeneration()),
                                             screenfiles::toFile (kit.kitFile),
                                             sound,
                                             row,
                                             group);
    }

    kalvor::testsupport::ExampleKitFolder kit;
};

TEST_F (MainScreenKitCapture, ThePageTakesTheKitViewsPlaceHoldsTheScreenWhileBusyAndLeadsBack)
{
    auto* page = openKitCapturePage();
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (page->isVisible());
    EXPECT_FALSE (mainScreen->getKitView().isVisible());
    EXPECT_FALSE (mainScreen->isShowingSoundEditor());
    EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (2, 26, mainScreen->getWidth() - 4, mainScreen->getHeight() - 28));
    EXPECT_EQ (page->getBackButton().getTooltip(), "Return to Drums");
    EXPECT_FALSE (menu (0).contains ("Kit capture in progress")) << menu (0);

    // An open preset chooser keeps the page busy: the menus, the close request, the sound
    // question and a new capture request all wait for it.
    page->getLoadPresetButton().onClick();
    ASSERT_TRUE (page->isBusy());

    for (int index = 0; index < mainScreen->getMenuBarNames().size(); ++index)
    {
        const auto isHelp = mainScreen->getMenuBarNames()[index] == "Help";
        EXPECT_EQ (menu (index) == "(Kit capture in progress)", ! isHelp) << menu (index);
    }

    expectLeavingRefused (kit.folder / "sounds" / "Snare" / "Snare.k-studio");

    mainScreen->menuItemSelected (captureCommand, 0);
    EXPECT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_EQ (mainScreen->getPluginPickerWindow(), nullptr);
    EXPECT_EQ (mainScreen->getBulkCaptureView(), page);

    auto* chooser = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (chooser, nullptr);
    auto* cancel = mainscreentest::findButtonTexted (*chooser, "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([page]
                                    { return ! page->isBusy(); }));

    // A choice from a picker that is no longer current opens nothing.
    const auto generation = mainScreen->getCaptureGeneration();
    mainScreen->bulkPluginSelectedForCapture (generation - 1, screenfiles::toFile (kit.kitFile), nullptr, kalvor::testsupport::describeTestPlugin());
    EXPECT_EQ (mainScreen->getBulkCaptureView(), page);

    // The back button leads to the kit at once; the page goes in a later step.
    page->getBackButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return mainScreen->getBulkCaptureView() == nullptr; }));
    EXPECT_TRUE (mainScreen->getKitView().isVisible());
    EXPECT_TRUE (mainScreen->getBulkCaptureKitFile().empty());
    EXPECT_EQ (mainScreen->getKitView().getBounds(), juce::Rectangle<int> (2, 26, mainScreen->getWidth() - 4, mainScreen->getHeight() - 28));
}

TEST_F (MainScreenKitCapture, FinishedSoundsGoIntoTheOpenKitUntilItIsNoLongerOpen)
{
    kit = openExampleKit();
    const auto generation = mainScreen->getCaptureGeneration();

    kalvor::pluginhost::BulkCaptureInstrument alone;
    alone.name = "Kick";
    alone.articulation = "kick";

    kalvor::pluginhost::BulkCaptureInstrument closed, open;
    closed.name = "Hat closed";
    open.name = "Hat open";
    closed.articulation = open.articulation = "hihat";
    closed.mappingGroup = open.mappingGroup = "0f9e8d7c-6b5a-4948-a736-251403f2e1d0";
    closed.mappingGroupName = open.mappingGroupName = "Cymbal";

    // A row of a shared mapping goes under the mapping's pad name, a row alone under its own.
    const auto kick = capturedSound ("Kick");
    const auto first = capturedSound ("Hat closed");
    const auto second = capturedSound ("Hat open");
    for (const auto& result : { commit (kick, alone), commit (first, closed, { { first, 0 } }), commit (second, open, { { first, 0 }, { second, 64 } }) })
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    const auto document = readJson (kit.kitFile);
    const auto kickPad = instrumentNamed (document, "Kick");
    ASSERT_TRUE (kickPad.isObject()) << juce::JSON::toString (document);
    EXPECT_EQ (kickPad["articulations"].size(), 1);
    const auto cymbal = instrumentNamed (document, "Cymbal");
    ASSERT_TRUE (cymbal.isObject()) << juce::JSON::toString (document);
    ASSERT_EQ (cymbal["articulations"].size(), 2);
    EXPECT_EQ (cymbal["articulations"][0]["soundPath"].toString(), "captured/Hat closed.k-studio");
    EXPECT_EQ (cymbal["articulations"][1]["soundPath"].toString(), "captured/Hat open.k-studio");
    EXPECT_FALSE (instrumentNamed (document, "Hat closed").isObject());

    struct Case
    {
        const char* label;
        std::function<void()> arrange;
        kalvor::pluginhost::BulkCaptureInstrument row;
        std::vector<BulkPage::CapturedControllerSound> group;
        std::uint64_t generation;
        juce::String failure;
    };

    kalvor::pluginhost::BulkCaptureInstrument unmapped;
    unmapped.name = "Tom";

    const auto tom = capturedSound ("Tom");
    const Case cases[] = {
        // The kit view's own sentence reaches the run.
        { "refused by the kit view", [] {}, unmapped, { { tom, 3 } }, generation, "Controller capture ranges require an articulation mapping or shared group" },
        { "a request that is no longer current", [] {}, unmapped, {}, generation + 1, "The destination kit is no longer open." },
        { "the kit file renamed", [this]
          { std::filesystem::rename (kit.kitFile, kit.folder / "Renamed.k-studio-kit"); },
          unmapped,
          {},
          generation,
          "The destination kit is no longer open." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        c.arrange();
        const auto result = commit (tom, c.row, c.group, c.generation);
        EXPECT_EQ (result.getErrorMessage(), c.failure);
    }

    EXPECT_FALSE (instrumentNamed (readJson (kit.folder / "Renamed.k-studio-kit"), "Tom").isObject());
}
