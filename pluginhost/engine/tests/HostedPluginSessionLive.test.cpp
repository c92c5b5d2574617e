// The session's live play: on the paced silent device, and with the test playing the
// device's part (oversized blocks, device errors, note-offs sent through the driver).

#include "pluginhost/engine/CaptureDriver.h"
#include "pluginhost/engine/tests/CaptureTestHelpers.h"
#include "pluginhost/engine/tests/SessionTestHelpers.h"

#include "testsupport/MessageLoop.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::pluginhost;
    using namespace kalvor::pluginhost::tests;
    using namespace kalvor::testsupport;

    // Both the manual device's block size and the size of normal renders. A render of twice this
    // size exceeds what the plug-in was prepared for.
    constexpr int block = 256;

    /** A session without a device in its manager, whose device part the test plays. */
    struct ManuallyPlayedSession : DevicelessSession
    {
        ManuallyPlayedSession()
        {
            EXPECT_EQ (session.getLiveAudioError(), "No Studio audio output device is active");
            EXPECT_FALSE (session.isLivePlaying());
            // Starting the device by hand begins live play without a real device in the manager.
            session.audioDeviceAboutToStart (&device.get());
        }

        // 48 kHz with 256-sample blocks.
        ManualDevice device { 48000.0, block };
    };
} // namespace

TEST (HostedPluginSessionLive, PlaysOnThePacedDeviceAndFollowsItsStopAndStart)
{
    PacedSession paced;
    auto& session = paced.session;
    EXPECT_TRUE (session.isLivePlaying());
    EXPECT_EQ (session.getLiveAudioError(), "");

    session.sendLiveMidiMessage (juce::MidiMessage::noteOn (1, ti::kickNote, (juce::uint8) 100));
    MergedActivity activity;
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    {
        activity.add (session.takeLiveOutputActivity());
        return activity.peaks.size() == (size_t) ti::busCount && activity.peaks[ti::kickBus] > 0.0f; }));

    EXPECT_GT (activity.peaks[ti::mainBus], 0.0f);
    EXPECT_GT (activity.peaks[ti::ambienceBus], 0.0f);
    // A kick sounds on the main, kick and ambience buses, but not on the snare bus.
    EXPECT_EQ (activity.peaks[ti::snareBus], 0.0f);
    // Only the main bus reports a difference value.
    EXPECT_TRUE (activity.differences[ti::mainBus].has_value());

    for (const auto bus : { ti::kickBus, ti::snareBus, ti::unnamedBus, ti::ambienceBus })
        EXPECT_FALSE (activity.differences[(size_t) bus].has_value()) << bus;

    paced.device.deviceManager.closeAudioDevice();
    EXPECT_FALSE (session.isLivePlaying());
    // Closing the device stops live play and sets this text.
    EXPECT_EQ (session.getLiveAudioError(), "Studio audio output device stopped");

    // Reopening the device resumes live play and clears the text.
    paced.openDevice();
    EXPECT_TRUE (session.isLivePlaying());
    EXPECT_EQ (session.getLiveAudioError(), "");
}

TEST (HostedPluginSessionLive, AnOversizedBlockSilencesLivePlayUntilThePluginIsHostedAgain)
{
    ManuallyPlayedSession played;
    auto& session = played.session;
    ASSERT_TRUE (session.isLivePlaying());
    EXPECT_EQ (session.getLiveAudioError(), "");

    session.sendLiveMidiMessage (juce::MidiMessage::noteOn (1, ti::hiHatNote, (juce::uint8) 100));
    EXPECT_GT (peakOf (played.device.render (session, block)), 0.1f);

    // An oversized block renders silence and stops live play.
    EXPECT_EQ (peakOf (played.device.render (session, 2 * block)), 0.0f);
    EXPECT_EQ (session.getLiveAudioError(), "Live plug-in processing failed: The audio device exceeded the prepared plug-in block size");
    EXPECT_FALSE (session.isLivePlaying());

    // Later normal-sized blocks stay silent; live play does not come back by itself.
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ (peakOf (played.device.render (session, block)), 0.0f);

    // A device error replaces the earlier processing text.
    session.audioDeviceError ("the card went away");
    EXPECT_EQ (session.getLiveAudioError(), "Audio device error: the card went away");

    ASSERT_TRUE (session.hostPlugin (createTestPlugin()).wasOk());
    // Hosting again and restarting the device are both done here before live play resumes.
    session.audioDeviceAboutToStart (&played.device.get());
    EXPECT_TRUE (session.isLivePlaying());
    session.sendLiveMidiMessage (juce::MidiMessage::noteOn (1, ti::hiHatNote, (juce::uint8) 100));
    EXPECT_GT (peakOf (played.device.render (session, block)), 0.1f);
}

TEST (HostedPluginSessionLive, DriverNoteOffReachesTheClampedChannel)
{
    // A channel below 1 means channel 1, one above 16 channel 16.
    for (const auto& [heldChannel, sentChannel] : { std::pair { 1, 0 }, std::pair { 16, 20 } })
    {
        SCOPED_TRACE (sentChannel);
        ManuallyPlayedSession played;
        auto& session = played.session;
        const auto driver = CaptureDriver::forSession (session);

        session.sendLiveMidiMessage (juce::MidiMessage::noteOn (heldChannel, ti::sustainNote, (juce::uint8) 100));
        played.device.render (session, block); // the note may start on the block's last sample

        // The held note sounds through eight blocks before the note-off.
        for (int b = 0; b < 8; ++b)
            EXPECT_GT (peakOf (played.device.render (session, block)), 0.0f);

        driver.sendNoteOff (sentChannel, ti::sustainNote);
        played.device.render (session, block); // the release, shorter than a block
        // A second block lets any remaining release finish before silence is checked.
        played.device.render (session, block);

        for (int b = 0; b < 4; ++b)
            EXPECT_EQ (peakOf (played.device.render (session, block)), 0.0f);
    }

    // Channel 20 clamps to 16, so the status is 0x80 | 15 = 0x8f. The note 128 + sustainNote
    // arrives as sustainNote, so only the low seven bits are kept. Velocity and timestamp are both
    // 0.
    const auto message = CaptureDriver::noteOffMessage (20, 128 + ti::sustainNote);
    EXPECT_EQ (message.getRawDataSize(), 3);
    EXPECT_EQ (message.getRawData()[0], 0x8f);
    EXPECT_EQ (message.getRawData()[1], ti::sustainNote);
    EXPECT_EQ (message.getRawData()[2], 0);
    EXPECT_EQ (message.getTimeStamp(), 0.0);
}
