// A fault at each of the main screen's edges (a key, a menu command, a kit view callback,
// the timer, a posted continuation, a job), before its step or half-way (after the step
// made its effects), is shown as the workflow's failure, or logged where the workflow
// shows none, and the studio goes on: nothing stays busy or half open, and no job of a
// failed step ends the work that comes after it.

#include "main/tests/MainScreenFixture.h"

#include "app/LogHistory.h"
#include "app/WorkflowEdge.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/FakeModule.h"

using kalvor::testsupport::findAlertWindows;
using kalvor::testsupport::getAlertMessage;
using kalvor::testsupport::pumpMessagesUntil;

namespace workflowedge
{
    inline void PrintTo (FaultPlace place, std::ostream* out)
    {
        *out << (place == FaultPlace::afterStep ? "half-way" : "before the step");
    }
} // namespace workflowedge

namespace
{
    class MainScreenEdges;

    struct EdgeCase
    {
        const char* edge;
        /** Brings the screen to the edge. */
        std::function<void (MainScreenEdges&)> trigger;
        /** The failure box's title; empty where the failure is only logged. */
        juce::String failureTitle;
        /** Where a step that ran began work of its own whose result has a box, which takes
            the failure box's place when it comes first: that box's title. */
        juce::String laterResultTitle = {};
    };

    void PrintTo (const EdgeCase& edgeCase, std::ostream* out)
    {
        *out << edgeCase.edge;
    }

    class MainScreenEdges : public mainscreentest::IsolatedMainScreenTest,
                            public ::testing::WithParamInterface<std::tuple<EdgeCase, workflowedge::FaultPlace>>
    {
    public:
        void openKit() { kit = openExampleKit(); }

        /** Opens the example kit and selects its first pad, whose sound (one that plays) is
            not loaded yet. */
        void selectSoundPad()
        {
            openKit();
            auto& kitView = mainScreen->getKitView();
            kitView.selectPad (*kitView.getPads()[0], false);
            ASSERT_FALSE (kitView.getSelectedSoundPath().empty());
            writeSoundAt (kitView.getSelectedSoundPath());
        }

        /** Opens the example kit, its sounds ones that play, and sends it to a module that
            asks for no password. */
        void sendKit()
        {
            openKit();
            for (const auto& entry : std::filesystem::recursive_directory_iterator (kit.folder))
                if (entry.path().extension() == ".k-studio")
                    writeSoundAt (entry.path());

            module.emplace();
            savedDeviceAddress = Settings::getInstance().deviceAddress;
            Settings::getInstance().deviceAddress = module->address();
            mainScreen->menuItemSelected (1007, 0);
        }

        void TearDown() override
        {
            IsolatedMainScreenTest::TearDown();
            if (module.has_value())
                Settings::getInstance().deviceAddress = savedDeviceAddress;
            module.reset();
        }

        void clickKitViewButton (const juce::String& text)
        {
            auto* button = mainscreentest::findButtonTexted (mainScreen->getKitView(), text);
            ASSERT_NE (button, nullptr) << text;
            button->triggerClick();
        }

        std::shared_ptr<MainComponent>& screen() { return mainScreen; }

        /** A sound project of one long-WAV track with three hits, saved as the studio saves one. */
        std::filesystem::path writeSound (const std::string& name)
        {
            return writeSoundAt (folder / name / (name + ".k-studio"));
        }

        std::filesystem::path writeSoundAt (const std::filesystem::path& file)
        {
            const auto name = kalvor::studio::utf8Of (file.stem());
            std::filesystem::create_directories (file.parent_path());
            auto sound = std::make_shared<DrumImporter> (false);
            const auto wav = file.parent_path() / (name + ".wav");
            kalvor::testsupport::writeRecording (wav, soundtest::hitsAt ({ 4800, 9600, 14400 }, { 0.0f, -6.0f, -12.0f }, 19200));
            sound->addTrack ({ soundtest::urlOf (wav) }, DrumImporter::TrackImportMode::longWav, soundtest::cutsAt ({ 4800, 9600, 14400 }));
            sound->projectFile = file;
            sound->projectFolder = file.parent_path();
            sound->name = name;
            EXPECT_TRUE (sound->saveSoundProject().isEmpty());
            return file;
        }

        /** Saves the open kit under a new name through the kit save window. */
        void saveKitAs (const juce::String& name)
        {
            mainScreen->menuItemSelected (1004, 0);
            answerKitSaveWindow ("Save Kit As", name);
        }

        kalvor::testsupport::ExampleKitFolder kit;
        std::optional<kalvor::testsupport::FakeModule> module;
        std::string savedDeviceAddress;
    };

    std::string shownBoxes()
    {
        std::string names;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                names += " [" + box->getName().toStdString() + ": " + getAlertMessage (*box).toStdString() + "]";
        return names;
    }

    bool logged (const std::string& line)
    {
        const auto lines = LogHistory::getInstance().snapshot();
        return std::find (lines.begin(), lines.end(), line) != lines.end();
    }

    const std::vector<EdgeCase> edges {
        { "menu command", [] (MainScreenEdges& t)
          { t.screen()->menuItemSelected (1000, 0); },
          "Cannot create kit" },
        { "key press", [] (MainScreenEdges& t)
          {
              t.selectSoundPad();
              t.screen()->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), nullptr);
          },
          "Cannot preview sound" },
        { "new kit", [] (MainScreenEdges& t)
          { t.screen()->menuItemSelected (1000, 0); },
          "Cannot create kit" },
        { "progress timer", [] (MainScreenEdges&) {}, {} },
        { "start-up", [] (MainScreenEdges& t)
          { t.screen()->init(); },
          "Cannot recover drafts" },
        { "add sound button", [] (MainScreenEdges& t)
          {
              t.openKit();
              t.clickKitViewButton ("Add instrument");
          },
          "Cannot add sound" },
        { "kit picture button", [] (MainScreenEdges& t)
          {
              t.openKit();
              t.clickKitViewButton ("picture");
          },
          "Cannot change kit picture" },
        { "preview request", [] (MainScreenEdges& t)
          {
              t.selectSoundPad();
              t.screen()->getKitView().onPreviewRequested();
          },
          "Cannot preview sound" },
        { "preview load result", [] (MainScreenEdges& t)
          {
              t.selectSoundPad();
              t.screen()->previewSelectedSound();
          },
          "Cannot preview: Snare.k-studio" },
        { "sound load result", [] (MainScreenEdges& t)
          {
              t.screen()->loadChopping (t.writeSound ("Snare"), true);
          },
          "Cannot load sound" },
        { "kit save window", [] (MainScreenEdges& t)
          {
              t.openKit();
              t.saveKitAs ("Saved");
          },
          "Cannot save kit" },
        { "kit save result", [] (MainScreenEdges& t)
          {
              t.openKit();
              t.saveKitAs ("Saved");
          },
          "Cannot save kit" },
        { "module connection result", [] (MainScreenEdges& t)
          { t.sendKit(); },
          "Cannot send kit to kalvor",
          "Kit sent to kalvor" },
        { "job", [] (MainScreenEdges& t)
          { t.screen()->beginOperation ("exporting kit ... ", { .failureTitle = "Cannot export kit" }, [] (kalvor::studio::CancellationToken, std::atomic<double>&) {}); },
          "Cannot export kit" },
        { "message box", [] (MainScreenEdges& t)
          { t.screen()->showMessageBox ("Export finished", "3 samples were produced.", juce::MessageBoxIconType::InfoIcon); },
          {} },
    };

    class MainScreenEdgesAlone : public mainscreentest::IsolatedMainScreenTest
    {
    };
} // namespace

TEST_P (MainScreenEdges, AFaultIsShownAndTheStudioGoesOn)
{
    const auto& [edgeCase, place] = GetParam();
    const std::string edge = edgeCase.edge;
    const auto sentence = "Injected fault at the " + edge;

    {
        const workflowedge::ScopedFault fault ([edge, sentence] (std::string_view at)
                                               {
                                                   if (at == edge)
                                                       throw std::runtime_error (sentence); },
                                               place);
        edgeCase.trigger (*this);

        const auto laterResult = [&]
        {
            return place == workflowedge::FaultPlace::afterStep && edgeCase.laterResultTitle.isNotEmpty()
                   && ! findAlertWindows (edgeCase.laterResultTitle).empty();
        };

        if (edgeCase.failureTitle.isNotEmpty())
        {
            ASSERT_TRUE (pumpMessagesUntil ([&]
                                            { return ! findAlertWindows (edgeCase.failureTitle).empty() || laterResult(); }))
                << "no box \"" << edgeCase.failureTitle << "\"" << shownBoxes();

            if (! laterResult())
            {
                EXPECT_EQ (getAlertMessage (*findAlertWindows (edgeCase.failureTitle).back()), juce::String (sentence));
            }
        }

        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return logged ("[error]: " + edge + " failed: " + sentence); }));
    }

    // Nothing is left busy, loading or disabled (what a step that ran began ends by
    // itself), and the screen still takes work.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        const auto& cache = mainScreen->getPreviewCache();
                                        return ! mainScreen->isOperationRunning() && ! mainScreen->isLoadingSound()
                                               && std::none_of (cache.begin(), cache.end(), [] (const auto& entry)
                                                                { return entry.second.loading; }); }));
    EXPECT_FALSE (mainScreen->isSavingKit());
    EXPECT_TRUE (mainScreen->getKitView().isEnabled());

    beginBlockingOperation ("after the fault ... ");

    // What the failed step started ends without ending the work that came after it.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return mainScreen->getTaskRunner().runningCount() == 1; }));
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_TRUE (mainScreen->isOperationRunning());
    EXPECT_EQ (mainScreen->getStatusText(), "after the fault ... ");
}

namespace
{
    std::string nameOf (const ::testing::TestParamInfo<std::tuple<EdgeCase, workflowedge::FaultPlace>>& test)
    {
        const auto name = juce::String (std::get<0> (test.param).edge).replaceCharacter (' ', '_').replaceCharacter ('-', '_');
        return (name + (std::get<1> (test.param) == workflowedge::FaultPlace::afterStep ? "_half_way" : "")).toStdString();
    }
} // namespace

INSTANTIATE_TEST_SUITE_P (EveryEdge,
                          MainScreenEdges,
                          ::testing::Combine (::testing::ValuesIn (edges), ::testing::Values (workflowedge::FaultPlace::beforeStep, workflowedge::FaultPlace::afterStep)),
                          nameOf);

// A restore that fails in turn is logged, and the failure it follows is still shown.
TEST_F (MainScreenEdgesAlone, ARestoreThatFailsStillLetsTheFailureBeShown)
{
    const auto kit = openExampleKit();
    const auto injected = [] (std::string_view at)
    {
        if (at == "kit save result")
            throw std::runtime_error ("Injected fault at the kit save result");
    };

    {
        const workflowedge::ScopedFault halfWay (injected, workflowedge::FaultPlace::afterStep);
        const workflowedge::ScopedFault inRestore (injected, workflowedge::FaultPlace::inRestore);
        mainScreen->menuItemSelected (1004, 0);
        answerKitSaveWindow ("Save Kit As", "Saved");

        ASSERT_TRUE (pumpMessagesUntil ([]
                                        { return ! findAlertWindows ("Cannot save kit").empty(); }))
            << shownBoxes();
        EXPECT_EQ (getAlertMessage (*findAlertWindows ("Cannot save kit").back()), "Injected fault at the kit save result");
    }

    EXPECT_TRUE (logged ("[error]: kit save result: what the failed step left could not be put back: Injected fault at the kit save result"));
}
