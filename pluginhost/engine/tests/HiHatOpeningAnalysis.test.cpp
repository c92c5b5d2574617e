// Ring-time measurement of built captures and the opening analysis of built observations.

#include "pluginhost/engine/HiHatOpeningAnalysis.h"
#include "pluginhost/engine/StereoDetection.h"

#include "testsupport/Exceptions.h"

#include <gtest/gtest.h>

namespace
{
    using namespace kalvor::pluginhost;
    using kalvor::testsupport::messageOf;

    constexpr double openingSampleRate = 44100.0;

    /** One stereo bus at level from first to last (inclusive), silence elsewhere. */
    CaptureResult burst (int sampleCount, int first, int last, float level, double sampleRate = openingSampleRate)
    {
        // The capture's sampleCount matches the bus buffer length. The refusal test depends on
        // this, since it breaks the match by changing one side only.
        CaptureResult result;
        result.sampleRate = sampleRate;
        result.sampleCount = sampleCount;

        CapturedBus bus;
        // Bus index 2 and the name "Hats" are markers that the measurement must copy unchanged
        // into its bus observation.
        bus.busIndex = 2;
        bus.busName = "Hats";
        bus.layout = juce::AudioChannelSet::stereo();
        bus.audio.setSize (2, sampleCount);
        // Clearing makes every sample outside first..last an exact zero, so the only activity is
        // the burst.
        bus.audio.clear();

        // Each active sample is written to one channel, chosen by index parity, and every third
        // index is negated. Both channels and both signs therefore occur while the absolute value
        // stays at level. For example, index 100 writes +level to channel 0, and index 102 writes
        // -level to channel 0.
        for (int i = first; i <= last; ++i)
            bus.audio.setSample (i % 2, i, (i % 3 == 0) ? -level : level);

        result.buses.push_back (std::move (bus));
        return result;
    }

    HiHatObservation observation (int cc, std::optional<double> duration, bool tailComplete = true, int busIndex = 0)
    {
        HiHatBusObservation bus;
        bus.busIndex = busIndex;
        // A missing duration stands for a bus without detected audio, so a nullopt argument models
        // silence.
        bus.audioDetected = duration.has_value();
        bus.tailComplete = tailComplete;
        bus.tailDurationSeconds = duration;
        // Each observation carries a single bus, so the default busIndex of 0 never produces a
        // duplicate within one observation.
        return { cc, { bus } };
    }

    /** One observation per value: 0.40 s up to 63, 0.80 s above. */
    std::vector<HiHatObservation> plateaus()
    {
        std::vector<HiHatObservation> observations;

        // All 128 values are built because the analysis requires a complete 0-127 sweep. The only
        // duration change is between 63 and 64.
        for (int cc = 0; cc < 128; ++cc)
            observations.push_back (observation (cc, cc < 64 ? 0.40 : 0.80));

        return observations;
    }
} // namespace

TEST (HiHatOpeningAnalysis, MeasuresEachBusRingTime)
{
    HiHatDiscoverySettings settings;
    // Samples of silence that must follow the activity for a tail to count as complete, rounded to
    // whole samples.
    const auto tail = static_cast<int> (std::lround (openingSampleRate * settings.tailConfirmationSeconds));

    // Active from 100 to 1099; the tail after it is just long enough, then one short.
    for (const auto& [sampleCount, complete] : { std::pair { 1100 + tail, true }, std::pair { 1099 + tail, false } })
    {
        // activeEndSample is one past the last active sample, here 1100. A capture of 1100 + tail
        // samples therefore leaves exactly tail samples of silence, and 1099 + tail leaves one too
        // few.
        const auto measured = measureHiHatObservation (settings, 17, burst (sampleCount, 100, 1099, 0.5f));
        EXPECT_EQ (measured.ccValue, 17);
        ASSERT_EQ (measured.buses.size(), 1u);
        const auto& bus = measured.buses[0];
        EXPECT_EQ (bus.busIndex, 2);
        EXPECT_EQ (bus.busName, "Hats");
        EXPECT_EQ (bus.peak, 0.5f);
        EXPECT_TRUE (bus.audioDetected);
        EXPECT_EQ (bus.firstActiveSample, 100);
        EXPECT_EQ (bus.activeEndSample, 1100);
        // The duration is activeEndSample minus firstActiveSample: (1100 - 100) / 44100 s.
        EXPECT_DOUBLE_EQ (bus.tailDurationSeconds.value_or (0.0), 1000.0 / openingSampleRate);
        EXPECT_EQ (bus.tailComplete, complete);
    }

    // A peak exactly at the absolute floor does not sound; one sounding sample too few
    // does not either.
    const auto floor = decibelsToGainWithSilenceFloor (settings.tailFloorDb);
    // Minimum run of sounding samples for audio to count. The second burst below spans 10 to 10 +
    // sounding - 2 inclusive, which is sounding - 1 samples.
    const auto sounding = static_cast<int> (std::lround (openingSampleRate * settings.audioConfirmationSeconds));

    for (const auto& capture : { burst (5000, 10, 3000, floor), burst (5000, 10, 10 + sounding - 2, 0.5f) })
    {
        const auto bus = measureHiHatObservation (settings, 0, capture).buses.at (0);
        EXPECT_FALSE (bus.audioDetected);
        EXPECT_FALSE (bus.tailDurationSeconds.has_value());
        // -1 marks both positions when no audio was detected.
        EXPECT_EQ (bus.firstActiveSample, -1);
        EXPECT_EQ (bus.activeEndSample, -1);
    }

    // Over the same span, a level only 0.1 % above the floor is detected. The comparison with the
    // floor is therefore strict.
    EXPECT_TRUE (measureHiHatObservation (settings, 0, burst (5000, 10, 3000, floor * 1.001f)).buses.at (0).audioDetected);
}

TEST (HiHatOpeningAnalysis, RefusesMalformedCapturesAndObservations)
{
    HiHatDiscoverySettings settings;
    // A rate 0.4 Hz away from 44100 is accepted, while 44101.0 below is refused, so the rate check
    // allows a small tolerance rather than exact equality.
    EXPECT_NO_THROW (measureHiHatObservation (settings, 0, burst (100, 0, 0, 0.1f, 44100.4)));

    auto negative = burst (100, 0, 0, 0.1f);
    // The capture claims a negative count while its bus still holds 100 samples.
    negative.sampleCount = -1;
    auto noChannels = burst (100, 0, 0, 0.1f);
    noChannels.buses[0].audio.setSize (0, 100);
    auto shortBus = burst (100, 0, 0, 0.1f);
    // The capture claims one sample more than the bus buffer holds.
    shortBus.sampleCount = 101;
    auto notFinite = burst (100, 0, 0, 0.1f);
    // An infinity inside otherwise silent audio, on the second channel.
    notFinite.buses[0].audio.setSample (1, 50, std::numeric_limits<float>::infinity());
    auto invalidSettings = settings;
    // A velocity of 0 falls outside 1..127. The resulting text comes from the settings check and
    // ends with a period.
    invalidSettings.velocity = 0;

    struct Case
    {
        std::function<void()> action;
        const char* message;
    };

    const Case cases[] {
        { [&]
          { measureHiHatObservation (settings, 0, burst (100, 0, 0, 0.1f, 44101.0)); },
          "Hi-hat discovery capture has an unexpected sample rate" },
        { [&]
          { measureHiHatObservation (settings, 0, burst (100, 0, 0, 0.1f, std::nan (""))); },
          "Hi-hat discovery capture has an unexpected sample rate" },
        { [&]
          { measureHiHatObservation (settings, 128, burst (100, 0, 0, 0.1f)); },
          "Hi-hat discovery CC value must be between 0 and 127" },
        { [&]
          { measureHiHatObservation (invalidSettings, 0, burst (100, 0, 0, 0.1f)); },
          "MIDI velocity must be between 1 and 127." },
        { [&]
          { measureHiHatObservation (settings, 0, negative); },
          "Hi-hat discovery capture has a negative sample count" },
        { [&]
          { measureHiHatObservation (settings, 0, noChannels); },
          "Hi-hat discovery capture contains an invalid output bus" },
        { [&]
          { measureHiHatObservation (settings, 0, shortBus); },
          "Hi-hat discovery capture contains an invalid output bus" },
        { [&]
          { measureHiHatObservation (settings, 0, notFinite); },
          "Hi-hat discovery capture contains a non-finite audio sample" },
        { [&]
          { analyseHiHatObservations (settings, { observation (-1, 0.4) }, false); },
          "Hi-hat observation CC value must be between 0 and 127" },
        { [&]
          {
              auto doubled = observation (3, 0.4);
              // Copying the only bus gives two entries with the same busIndex.
              doubled.buses.push_back (doubled.buses.front());
              analyseHiHatObservations (settings, { doubled }, false);
          },
          "Hi-hat observation contains a duplicate output bus" },
        { [&]
          { analyseHiHatObservations (settings, { observation (3, 0.0) }, false); },
          "Hi-hat observation contains an invalid duration" },
    };

    // Each action must fail with exactly the listed text, as obtained through messageOf.
    for (const auto& c : cases)
        EXPECT_EQ (messageOf (c.action), c.message);
}

TEST (HiHatOpeningAnalysis, ConfirmsOnlyChangesAboveRoundRobinVariability)
{
    HiHatDiscoverySettings settings;

    // After the sweep: one candidate, 63, to be confirmed at 63 and 64.
    auto observations = plateaus();
    // When the last argument is false, the sweep alone yields the two values on either side of the
    // change as edges to repeat, and no ranges.
    const auto tentative = analyseHiHatObservations (settings, observations, false);
    EXPECT_EQ (tentative.edgeValues, (std::vector<int> { 63, 64 }));
    EXPECT_TRUE (tentative.ranges.empty());
    EXPECT_EQ (tentative.notes, juce::StringArray ("Tentative duration changes require repeated captures at their edges."));

    // Repeats that agree confirm it; repeats at 63 that scatter by more than the step
    // divided by variabilityMultiplier do not (spread 0.1 x 1.4826 x 4 = 0.59 > 0.40).
    for (const auto& [repeats, confirmed] : { std::pair { std::vector { 0.40, 0.40 }, true }, std::pair { std::vector { 0.30, 0.50 }, false } })
    {
        // Each round starts from the plain sweep and appends two repeats at each edge.
        auto confirming = observations;

        for (const auto duration : repeats)
        {
            confirming.push_back (observation (63, duration));
            // The repeats at 64 stay at 0.80, so only the scatter at 63 decides the outcome. The
            // step being compared is 0.80 - 0.40 = 0.40.
            confirming.push_back (observation (64, 0.80));
        }

        const auto result = analyseHiHatObservations (settings, confirming, true);
        EXPECT_EQ (result.rangesConfirmed, confirmed);

        if (confirmed)
        {
            ASSERT_EQ (result.ranges.size(), 2u);
            // The two ranges meet at the confirmed edge.
            EXPECT_EQ (result.ranges[0].lastCc, 63);
            EXPECT_EQ (result.ranges[1].firstCc, 64);
            EXPECT_TRUE (result.edgeValues.empty());
            EXPECT_TRUE (result.notes.isEmpty());
        }
        else
        {
            EXPECT_TRUE (result.ranges.empty());
            EXPECT_EQ (result.edgeValues, (std::vector<int> { 63, 64 }));
            // The report is a headline and a reason joined by a newline.
            EXPECT_EQ (formatHiHatDiscoveryReport (result),
                       "No reliable opening ranges found.\nDuration changes could not be confirmed above round-robin variability.");
        }
    }
}

TEST (HiHatOpeningAnalysis, SaysWhyNoRangesWereFound)
{
    HiHatDiscoverySettings settings;
    std::vector<HiHatObservation> silent, unfinished;

    for (int cc = 0; cc < 128; ++cc)
    {
        // Without a duration, no controller value has detected audio.
        silent.push_back (observation (cc, std::nullopt));
        // Every tail is marked incomplete, so all are excluded from duration analysis.
        unfinished.push_back (observation (cc, 0.4, false));
    }

    EXPECT_EQ (formatHiHatDiscoveryReport (analyseHiHatObservations (settings, silent, true)),
               "No reliable opening ranges found.\nNo meaningful audio was detected at any controller value.");
    EXPECT_EQ (formatHiHatDiscoveryReport (analyseHiHatObservations (settings, unfinished, true)),
               "No reliable opening ranges found.\nSome output tails did not return to silence and were excluded.\n"
               "No complete output tail was available for duration analysis.");

    // Identical ring times, but only for half the controller values.
    std::vector<HiHatObservation> half;

    // Only values 64 to 127, so the sweep is incomplete even though every ring time agrees.
    for (int cc = 64; cc < 128; ++cc)
        half.push_back (observation (cc, 0.4));

    EXPECT_EQ (formatHiHatDiscoveryReport (analyseHiHatObservations (settings, half, true)),
               "No reliable opening ranges found.\nA complete CC 0-127 sweep is required before ranges can be inferred.");
}
