#include "pluginhost/screens/tests/CapturePageFixture.h"

#include "pluginhost/screens/PluginOutputMappingRow.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestInstrument.h"
#include "tools/testinstrument/NamedInstrumentDesign.h"

#include <thread>

using namespace kalvor;
using namespace kalvor::pluginhost;

namespace
{
    const juce::String learnedSuffix = " It will be used for output detection and the velocity sweep.";

    void playExternally (PluginCaptureComponent& page, const std::vector<juce::MidiMessage>& messages)
    {
        std::thread input ([&]
                           {
                               for (const auto& message : messages)
                                   page.handleIncomingMidiMessage (nullptr, message); });
        input.join();
    }

    std::vector<OutputChannelMode> verdicts (const PluginOutputMapping& mapping)
    {
        std::vector<OutputChannelMode> found (testinstrument::busCount, OutputChannelMode::automatic);

        for (const auto& row : mapping.outputs)
            found[static_cast<std::size_t> (row.busIndex)] = row.stereoVerdict;

        return found;
    }
} // namespace

TEST_F (CapturePageTest, TheProbeJudgesEveryBusAndACancelLeavesTheTableAlone)
{
    loadPage();
    selectNote (testinstrument::snareNote);

    // Pressed at once rather than posted: the probe starts in the press, so the page is
    // busy right after it, however soon the render ends.
    page->getDetectOutputsButton().onClick();
    EXPECT_TRUE (page->isBusy());
    EXPECT_TRUE (page->getCancelButton().isVisible());

    // Main differs between its channels, Snare's are identical, the four-channel ambience
    // sounds too; the kick's buses stay silent.
    ASSERT_TRUE (waitForStatus ("Detection complete: 3 active buses, 1 mono and 1 stereo. Only assigned buses producing audio will create tracks."));
    const auto measured = verdicts (page->getOutputTable().getMapping());
    EXPECT_EQ (measured[testinstrument::mainBus], OutputChannelMode::stereo);
    EXPECT_EQ (measured[testinstrument::snareBus], OutputChannelMode::mono);
    EXPECT_EQ (measured[testinstrument::kickBus], OutputChannelMode::mono);

    // A second probe rebuilds the mapping first (the verdicts stay) and is cancelled at
    // once: whether or not its render had finished, the table keeps what it showed.
    page->getDetectOutputsButton().onClick();
    ASSERT_TRUE (page->getCancelButton().isVisible());
    // Pressed at once too, so the probe cannot end before the press lands.
    page->getCancelButton().onClick();
    ASSERT_TRUE (waitForStatus ("Output-mode detection cancelled."));
    EXPECT_EQ (verdicts (page->getOutputTable().getMapping()), measured);
    EXPECT_FALSE (page->isBusy());
}

TEST_F (CapturePageTest, TheProbeSaysHowManyOfFourBusesSoundAndHow)
{
    namespace named = testinstrument::named;
    loadPage (testsupport::describeTestPlugin (testsupport::namedTestInstrumentBundle(), juce::String (std::string (named::instrumentName))));
    page->getDetectOutputsButton().triggerClick();

    // Room's channels are identical, Overheads' differ, Kick has one, Spare stays silent.
    ASSERT_TRUE (waitForStatus ("Detection complete: 3 active buses, 2 mono and 1 stereo. Only assigned buses producing audio will create tracks."));
    const auto measured = verdicts (page->getOutputTable().getMapping());
    EXPECT_EQ (measured[named::roomBus], OutputChannelMode::mono);
    EXPECT_EQ (measured[named::overheadsBus], OutputChannelMode::stereo);
    EXPECT_EQ (measured[named::kickBus], OutputChannelMode::mono);
    EXPECT_EQ (measured[named::spareBus], OutputChannelMode::automatic);
}

TEST_F (CapturePageTest, AuditionPlaysTheNoteAndReleasesIt)
{
    loadPage();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return page->getSession().isLivePlaying(); }));
    auto* mainRow = page->getOutputTable().getRow (testinstrument::mainBus);
    ASSERT_NE (mainRow, nullptr);

    // The sustained note sounds on Main only while held: a level that rises and falls back
    // shows the note-on and its delayed note-off.
    page->getAuditionButton().triggerClick();
    ASSERT_TRUE (waitForStatus ("Auditioning MIDI note 60."));
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return mainRow->getHeldLevel() > 0.01f; }));
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return mainRow->getHeldLevel() < 1.0e-4f; }));

    // Two auditions in a row: the second start releases the first note, and the second is
    // released on its own.
    page->getAuditionButton().triggerClick();
    page->getAuditionButton().triggerClick();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return mainRow->getHeldLevel() > 0.01f; }));
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return mainRow->getHeldLevel() < 1.0e-4f; }));

    device.deviceManager.closeAudioDevice();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return ! page->getSession().isLivePlaying(); }));
    page->getAuditionButton().triggerClick();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return status().startsWith ("Cannot audition the note: "); }))
        << status();
    EXPECT_TRUE (status().endsWith (".")) << status();
}

TEST_F (CapturePageTest, AnAuditionStartedAgainIsReleasedOnlyByItsOwnNoteOff)
{
    loadPage();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return page->getSession().isLivePlaying(); }));

    // Two auditions of the same note, pressed at once so that no timer runs between them.
    // A check due after the first audition's delayed note-off and before the second's
    // finds the second note still held: the first one's note-off belongs to a note that
    // the second start has released already.
    struct Check
    {
        bool done = false;
        bool auditioning = false;
    };

    const auto check = std::make_shared<Check>();
    page->getAuditionButton().onClick();
    juce::Timer::callAfterDelay (Page::auditionMilliseconds, [check, safePage = juce::Component::SafePointer<Page> (page.get())]
                                 {
                                     check->done = true;
                                     check->auditioning = safePage != nullptr && safePage->isAuditioning(); });
    page->getAuditionButton().onClick();
    EXPECT_TRUE (page->isAuditioning());

    ASSERT_TRUE (testsupport::pumpMessagesUntil ([check]
                                                 { return check->done; }));
    EXPECT_TRUE (check->auditioning);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return ! page->isAuditioning(); }));
}

TEST_F (CapturePageTest, LearnTakesTheFirstExternalNoteOrThePluginsOwn)
{
    loadPage();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return page->getSession().isLivePlaying(); }));
    auto& plugin = *page->getSession().getPluginInstance();

    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> external;
        int emittedNote; // -1: the plug-in emits nothing
        int learned;
        const char* source;
    };

    const Case cases[] = {
        { "external", { juce::MidiMessage::noteOn (1, 38, (juce::uint8) 90) }, -1, 38, " from an external MIDI input." },
        { "velocity 0 ignored, first wins over later and over the plug-in",
          { juce::MidiMessage::noteOn (3, 40, (juce::uint8) 0), juce::MidiMessage::noteOn (3, 41, (juce::uint8) 90), juce::MidiMessage::noteOn (3, 45, (juce::uint8) 90) },
          50,
          41,
          " from an external MIDI input." },
        { "the plug-in's own note", {}, testinstrument::padNote, testinstrument::padNote, " from the plug-in editor." },
    };

    for (const auto& c : cases)
    {
        page->getLearnNoteButton().triggerClick();
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                     { return page->isLearning(); }))
            << c.name;
        EXPECT_EQ (page->getLearnNoteButton().getButtonText(), "Cancel learn");
        EXPECT_EQ (status(), "Learning: click a drum in the plug-in editor, or play it on an enabled MIDI input.");

        // Nothing of this runs the message loop, so the timer sees it all in one tick.
        if (c.emittedNote >= 0)
            testsupport::setTestInstrumentParameter (plugin, testinstrument::emitNoteParameter, c.emittedNote + 1);

        playExternally (*page, c.external);

        ASSERT_TRUE (waitForStatus ("Learned MIDI note " + juce::String (c.learned) + c.source + learnedSuffix)) << c.name;
        EXPECT_EQ (page->getSelectedMidiNote(), c.learned);
        EXPECT_EQ (page->getLearnNoteButton().getButtonText(), "Learn note");
        testsupport::setTestInstrumentParameter (plugin, testinstrument::emitNoteParameter, 0);
    }
}

TEST_F (CapturePageTest, LearningFromAPluginWithoutMidiOutputWarnsAndTimesOut)
{
    loadPage (testsupport::describeTestPlugin (testsupport::plainTestInstrumentBundle()));
    click (page->getLearnNoteButton());
    EXPECT_EQ (status(),
               "Learning: click a drum in the plug-in editor, or play it on an enabled MIDI input."
               " This plug-in does not advertise MIDI output, so an editor click may not report its note.");

    // A note-off on the input is no note to learn.
    playExternally (*page, { juce::MidiMessage::noteOff (1, 38) });
    ASSERT_TRUE (waitForStatus ("No MIDI note was received. The plug-in may keep editor clicks internal; choose a named note and use Audition, or enable a MIDI input.", std::chrono::minutes (1)));
    EXPECT_EQ (page->getLearnNoteButton().getButtonText(), "Learn note");
    EXPECT_FALSE (page->isLearning());
    EXPECT_EQ (page->getSelectedMidiNote(), 60);
}
