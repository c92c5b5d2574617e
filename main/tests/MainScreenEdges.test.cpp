// A fault at each of the main screen's edges (a key, a menu command, a kit view callback,
// the timer, a posted continuation, a job) is shown as the workflow's failure, or logged
// where the workflow shows none, and the studio goes on: nothing stays busy or half open.

#include "main/tests/MainScreenFixture.h"

#include "app/LogHistory.h"
#include "app/WorkflowEdge.h"
#include "testsupport/ComponentQueries.h"

using kalvor::testsupport::findAlertWindows;
using kalvor::testsupport::getAlertMessage;
using kalvor::testsupport::pumpMessagesUntil;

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
    };

    void PrintTo (const EdgeCase& edgeCase, std::ostream* out)
    {
        *out << edgeCase.edge;
    }

    class MainScreenEdges : public mainscreentest::IsolatedMainScreenTest,
                            public ::testing::WithParamInterface<EdgeCase>
    {
    public:
        void openKit() { kit = openExampleKit(); }

        /** Opens the example kit and selects its first pad, whose sound is not loaded yet. */
        void selectSoundPad()
        {
            openKit();
            auto& kitView = mainScreen->getKitView();
            kitView.selectPad (*kitView.getPads()[0], false);
            ASSERT_FALSE (kitView.getSelectedSoundPath().empty());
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
            const auto file = folder / name / (name + ".k-studio");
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
        { "kit save result", [] (MainScreenEdges& t)
          {
              t.openKit();
              t.saveKitAs ("Saved");
          },
          "Cannot save kit" },
        { "job", [] (MainScreenEdges& t)
          { t.screen()->beginOperation ("exporting kit ... ", { .failureTitle = "Cannot export kit" }, [] (kalvor::studio::CancellationToken, std::atomic<double>&) {}); },
          "Cannot export kit" },
        { "message box", [] (MainScreenEdges& t)
          { t.screen()->showMessageBox ("Export finished", "3 samples were produced.", juce::MessageBoxIconType::InfoIcon); },
          {} },
    };
} // namespace

TEST_P (MainScreenEdges, AFaultIsShownAndTheStudioGoesOn)
{
    const auto& edgeCase = GetParam();
    const std::string edge = edgeCase.edge;
    const auto sentence = "Injected fault at the " + edge;

    {
        const workflowedge::ScopedFault fault ([edge, sentence] (std::string_view at)
                                               {
                                                   if (at == edge)
                                                       throw std::runtime_error (sentence); });
        edgeCase.trigger (*this);

        if (edgeCase.failureTitle.isNotEmpty())
        {
            ASSERT_TRUE (pumpMessagesUntil ([&]
                                            { return ! findAlertWindows (edgeCase.failureTitle).empty(); }))
                << "no box \"" << edgeCase.failureTitle << "\"" << shownBoxes();
            EXPECT_EQ (getAlertMessage (*findAlertWindows (edgeCase.failureTitle).back()), juce::String (sentence));
        }

        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return logged ("[error]: " + edge + " failed: " + sentence); }));
    }

    // Nothing is left busy, loading or disabled, and the screen still takes work.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return ! mainScreen->isOperationRunning() && ! mainScreen->isLoadingSound(); }));
    EXPECT_FALSE (mainScreen->isSavingKit());
    EXPECT_TRUE (mainScreen->getKitView().isEnabled());

    for (const auto& [file, entry] : mainScreen->getPreviewCache())
        EXPECT_FALSE (entry.loading) << file;

    EXPECT_TRUE (mainScreen->beginOperation ("after the fault ... ", {}, [] (kalvor::studio::CancellationToken, std::atomic<double>&) {}));
}

INSTANTIATE_TEST_SUITE_P (EveryEdge, MainScreenEdges, ::testing::ValuesIn (edges), [] (const ::testing::TestParamInfo<EdgeCase>& naming)
                          {
                              auto name = juce::String (naming.param.edge).replaceCharacter (' ', '_').replaceCharacter ('-', '_');
                              return name.toStdString(); });
