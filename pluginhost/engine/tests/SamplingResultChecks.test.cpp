/*
 * Checks validateSamplingResult, which returns an empty string for a consistent sampling result or
 * a message naming the problem it found. It also checks formatSimilaritySummary, which turns
 * duplicate groups into a count and labelled lines. The validation cases start from one
 * well-formed two-pass sweep whose files exist on disk, break one thing each, and pass the
 * velocity range alongside the result. The summary cases build capture velocities pass by pass and
 * show how counts, pass labels and line limits come out.
 */
#include "pluginhost/engine/SamplingResultChecks.h"
#include "app/Utf8Text.h"
#include "testsupport/TestFolder.h"

#include <functional>
#include <gtest/gtest.h>

using namespace kalvor::pluginhost;
using kalvor::testsupport::TestFolder;

namespace
{
    /** A consistent result of a sweep from 127 to 126 in two passes (captures 0 to 3), capture
        1 removed as a duplicate of 0, with two buses whose files exist in `folder`. */
    AutomaticSamplingResult wellFormedResult (const juce::File& folder)
    {
        AutomaticSamplingResult result;
        result.passes = 2;
        result.maxRoundRobins = 5;
        result.captureDirectory = folder;
        // Captures run velocity by velocity with one capture per pass, so velocity v in pass p
        // sits at index 2 × (127 − v) + p − 1. The range 127 to 126 with two passes gives exactly
        // four captures.
        result.captureVelocities = { 127, 127, 126, 126 };
        // Together the two lists cover indices 0 to 3 once each, in rising order.
        result.retainedCaptureIndices = { 0, 2, 3 };
        result.removedDuplicateCaptureIndices = { 1 };
        result.duplicateRemovalEnabled = true;

        for (const auto* name : { "Main", "Kick" })
        {
            AutomaticSamplingResult::OutputBus bus;
            bus.pluginBusName = name;
            // These are the velocities of captures 0, 2 and 3, the same on each bus, because the
            // validator compares the buses with each other.
            bus.retainedVelocities = { 127, 126, 126 };

            for (const auto capture : { 0, 2, 3 })
            {
                const auto file = folder.getChildFile (name).getChildFile (juce::String (capture) + ".wav");
                // The files are created on disk, since validation reports a retained file that
                // does not exist.
                file.create();
                bus.retainedFiles.add (file);
            }

            result.outputBuses.push_back (bus);
        }

        return result;
    }

    SampleSimilarityGroup groupOf (std::vector<int> members)
    {
        // A braced list is evaluated left to right, so front() is read before members is moved
        // into the second field.
        return { members.front(), std::move (members) };
    }
} // namespace

TEST (SamplingResultChecks, EachRuleNamesTheFirstProblemOfABrokenResult)
{
    TestFolder temporary ("result-checks");
    const juce::File folder (kalvor::studio::fileOf (temporary.path()));

    struct Case
    {
        const char* what;
        // breakIt also receives the highest and lowest velocities passed to the validator, so
        // range rules can be broken without touching the result.
        std::function<void (AutomaticSamplingResult&, int& highest, int& lowest)> breakIt;
        juce::String expected;
    };

    // Taken from the library instead of spelled out, so the no-bus row follows that message
    // whatever its wording.
    const auto noAudio = noAudioReachedMappedBusesMessage();
    // Kick's file for capture 2 is deleted only at the end, after every table row has seen it
    // present.
    const auto removedFile = folder.getChildFile ("Kick").getChildFile ("2.wav");

    // With range 127 to 126 and two passes the sweep needs 4 captures, so dropping one leaves 3.
    // Swapping captures 1 and 2 gives 127, 126, 127, 126, which is out of order. The retained and
    // removed lists must split 0 to 3 with no index twice, none left out, none past 3, and each
    // list rising. A bus must match the others in both velocities and file count. A folder in a
    // file's place counts as missing, and an empty path gives the bare prefix.
    const Case cases[] = {
        { "a committed sweep", [] (auto&, int&, int&) {}, "" },
        { "lowest velocity 0", [] (auto&, int&, int& lowest)
          { lowest = 0; },
          "Invalid captured velocity range" },
        { "highest above 127", [] (auto&, int& highest, int&)
          { highest = 128; },
          "Invalid captured velocity range" },
        { "range upside down", [] (auto&, int& highest, int& lowest)
          { highest = 100, lowest = 101; },
          "Invalid captured velocity range" },
        { "33 passes", [] (auto& r, int&, int&)
          { r.passes = 33; },
          "Invalid captured pass count" },
        { "no round robins", [] (auto& r, int&, int&)
          { r.maxRoundRobins = 0; },
          "Invalid captured maximum round robins" },
        { "a capture missing", [] (auto& r, int&, int&)
          { r.captureVelocities.pop_back(); },
          "The plug-in did not complete the entire velocity sweep" },
        { "velocities swapped", [] (auto& r, int&, int&)
          { std::swap (r.captureVelocities[1], r.captureVelocities[2]); },
          "The captured velocities are missing or out of order" },
        { "no bus", [] (auto& r, int&, int&)
          { r.outputBuses.clear(); },
          noAudio },
        { "nothing retained", [] (auto& r, int&, int&)
          { r.retainedCaptureIndices.clear(); },
          "The captured sound has no retained samples" },
        { "removed while removal was off", [] (auto& r, int&, int&)
          { r.duplicateRemovalEnabled = false; },
          "Captured samples were omitted while duplicate removal was disabled" },
        { "a capture in both lists", [] (auto& r, int&, int&)
          { r.removedDuplicateCaptureIndices = { 0, 1 }; },
          "The retained and duplicate samples do not account for the complete sweep" },
        { "a capture in neither list", [] (auto& r, int&, int&)
          { r.removedDuplicateCaptureIndices.clear(); },
          "The retained and duplicate samples do not account for the complete sweep" },
        { "a list out of order", [] (auto& r, int&, int&)
          { r.retainedCaptureIndices = { 0, 3, 2 }; },
          "The retained and duplicate samples do not account for the complete sweep" },
        { "an index past the sweep", [] (auto& r, int&, int&)
          { r.removedDuplicateCaptureIndices = { 4 }; },
          "The retained and duplicate samples do not account for the complete sweep" },
        { "a bus with other hits", [] (auto& r, int&, int&)
          { r.outputBuses[1].retainedVelocities = { 127, 127, 126 }; },
          "Output bus 'Kick' does not contain the same retained hits as the other tracks" },
        { "a bus with a file short", [] (auto& r, int&, int&)
          { r.outputBuses[1].retainedFiles.removeLast(); },
          "Output bus 'Kick' does not contain the same retained hits as the other tracks" },
        { "an empty path", [] (auto& r, int&, int&)
          { r.outputBuses[0].retainedFiles.set (0, juce::File()); },
          "Captured sample is missing: " },
        { "a folder for a file", [&] (auto& r, int&, int&)
          { r.outputBuses[0].retainedFiles.set (0, folder); },
          "Captured sample is missing: " + folder.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        // A fresh result for each row, so each case breaks exactly one thing of a consistent
        // sweep.
        auto result = wellFormedResult (folder);
        // The sweep's own range; rows that break the range change these instead of the result.
        int highest = 127, lowest = 126;
        c.breakIt (result, highest, lowest);
        EXPECT_EQ (validateSamplingResult (result, highest, lowest), c.expected) << c.what;
    }

    // Duplicate removal on with nothing removed is fine; a retained file deleted later is not.
    auto result = wellFormedResult (folder);
    // With all four captures kept and duplicate removal still enabled, an empty removed list is
    // accepted.
    result.retainedCaptureIndices = { 0, 1, 2, 3 };
    result.removedDuplicateCaptureIndices.clear();
    for (auto& bus : result.outputBuses)
    {
        bus.retainedVelocities = { 127, 127, 126, 126 };
        // Capture 1 reuses capture 0's file, keeping files and velocities the same length on both
        // buses. The empty result below shows that a file shared by two captures is accepted.
        bus.retainedFiles.insert (1, bus.retainedFiles[0]);
    }
    EXPECT_EQ (validateSamplingResult (result, 127, 126), "");

    // Deleting a retained file after the table shows that files are checked again on each call,
    // and that the message gives the full path.
    ASSERT_TRUE (removedFile.deleteFile());
    EXPECT_EQ (validateSamplingResult (result, 127, 126), "Captured sample is missing: " + removedFile.getFullPathName());
}

TEST (SamplingResultChecks, SummaryCountsDuplicatesAndLabelsGroups)
{
    AutomaticSamplingResult result;
    result.passes = 2;

    // 127 velocities with two passes each make 254 captures, with velocity 127 at indices 0 and 1.
    for (int velocity = 127; velocity >= 1; --velocity)
        result.captureVelocities.insert (result.captureVelocities.end(), { velocity, velocity });

    // No groups gives a zero count and no group lines.
    EXPECT_EQ (formatSimilaritySummary (result), "0 duplicates found.");

    result.similarity.groups = { groupOf ({ 0, 1 }) };
    // A group counts its members less one as duplicates, and one duplicate takes the singular.
    // Each member is labelled velocity/p and its pass, which is the index modulo passes plus one:
    // index 2 gives 126/p1.
    EXPECT_EQ (formatSimilaritySummary (result), "1 duplicate found.\n\nGroup 1: velocities 127/p1, 127/p2");

    result.similarity.groups = { groupOf ({ 0, 1, 2 }) };
    EXPECT_EQ (formatSimilaritySummary (result), "2 duplicates found.\n\nGroup 1: velocities 127/p1, 127/p2, 126/p1");

    // One pass: no pass labels; a member outside the sweep gets no label.
    result.passes = 1;
    result.captureVelocities = { 127, 126, 125 };
    result.similarity.groups = { groupOf ({ 0, 2, 7 }) };
    // Member 7 lies outside the three captures, so it gets no label, yet the group still has three
    // members and so two duplicates.
    EXPECT_EQ (formatSimilaritySummary (result), "2 duplicates found.\n\nGroup 1: velocities 127, 125");

    // Twelve groups: eight lines and the rest counted.
    result.captureVelocities.assign (24, 1);
    result.similarity.groups.clear();
    for (int g = 0; g < 12; ++g)
        result.similarity.groups.push_back (groupOf ({ 2 * g, 2 * g + 1 }));

    const auto twelve = juce::StringArray::fromLines (formatSimilaritySummary (result));
    // Count line, blank line, the first eight groups and one line for the other four: 1 + 1 + 8 +
    // 1 = 11.
    ASSERT_EQ (twelve.size(), 11);
    EXPECT_EQ (twelve[0], "12 duplicates found.");
    EXPECT_EQ (twelve[1], "");
    EXPECT_EQ (twelve[9], "Group 8: velocities 1, 1");
    EXPECT_EQ (twelve[10], "4 more groups.");

    // Thirteen members: ten labels and the rest counted.
    result.captureVelocities.clear();
    for (int velocity = 127; velocity > 114; --velocity)
        result.captureVelocities.push_back (velocity);
    result.similarity.groups = { groupOf ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }) };
    // Only the first ten members are labelled and the other three counted in brackets; 13 members
    // make 12 duplicates.
    EXPECT_EQ (formatSimilaritySummary (result),
               "12 duplicates found.\n\nGroup 1: velocities 127, 126, 125, 124, 123, 122, 121, 120, 119, 118 (and 3 more)");

    // Groups without captures to label: the count alone.
    result.captureVelocities.clear();
    // With no capture velocities the group line is dropped, though its duplicates still count.
    EXPECT_EQ (formatSimilaritySummary (result), "12 duplicates found.");
}
