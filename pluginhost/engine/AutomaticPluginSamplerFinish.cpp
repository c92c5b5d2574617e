// The end of a velocity sweep: mono conversion, duplicate analysis and report after the
// last capture, then the checks, bus order and commit of finish, and discarding.

#include "pluginhost/engine/AutomaticPluginSampler.h"

#include "app/Utf8Text.h"
#include "app/platform/FolderWalk.h"
#include "app/platform/PlatformFiles.h"
#include "pluginhost/engine/CaptureFolders.h"
#include "pluginhost/engine/CaptureWavFiles.h"
#include "pluginhost/engine/SampleSimilarityAnalysis.h"
#include "pluginhost/engine/SamplingResultChecks.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <set>
#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        /** Stores every file of the folder and of the folders inside it on disk, then each
            folder's entries. False when one of them could not be stored. */
        bool storeOnDisk (const std::filesystem::path& folder)
        {
            // Each sync call sits left of `&& stored`, so every entry is still synced after an
            // earlier one failed, and a single failure keeps the result false.
            bool stored = true;

            try
            {
                // The walk reports files and folders at every depth, and each one is synced as it
                // is reached; other kinds of entry are passed over.
                studio::platform::walkFolder (folder, [&stored] (const studio::platform::WalkEntry& entry)
                                              {
                                                  if (entry.kind == studio::platform::EntryKind::file)
                                                      stored = studio::platform::syncFile (entry.path) && stored;
                                                  else if (entry.kind == studio::platform::EntryKind::folder)
                                                      stored = studio::platform::syncFolder (entry.path) && stored;

                                                  // Returning yes makes the walk descend into every
                                                  // subfolder, so nested bus folders are covered too.
                                                  return studio::platform::WalkInto::yes; });
            }
            catch (const std::filesystem::filesystem_error&)
            {
                // A walk that throws counts as not stored; entries synced before the throw stay
                // synced, and the caller treats the whole folder as not committed.
                return false;
            }

            // The top folder is synced last, after everything inside it, so its own entry list is
            // stored once its contents are.
            return studio::platform::syncFolder (folder) && stored;
        }
    } // namespace

    void AutomaticPluginSampler::finishSweep()
    {
        // Buses are converted before the analysis runs, and a cancel during conversion stops here
        // before any analysis work starts.
        convertMonoBuses();
        throwIfCancelled();

        // The analysis polls the sampler's cancel flag through the lambda and reports progress
        // through onAnalysisProgress.
        similarity = analyseSampleSimilarity (
            analysisInputs,
            settings.sampleRate,
            settings.similaritySettings,
            [this]
            { return cancelled.load(); },
            onAnalysisProgress);

        // A cancel the analysis noticed on its own is copied into the sampler's flag, so the check
        // below throws for it as for any other cancel.
        if (similarity.cancelled)
            cancelled = true;

        throwIfCancelled();

        // The split decides retainedCaptureIndices and removedDuplicateCaptureIndices before the
        // report is written.
        splitDuplicates();
        writeSimilarityReport (*this);

        // The report holds what the analysis kept of every capture; the audio goes now.
        analysisInputs.clear();
        // clear() alone would keep the capacity; shrink_to_fit gives the analysis audio's memory
        // back.
        analysisInputs.shrink_to_fit();
    }

    void AutomaticPluginSampler::convertMonoBuses()
    {
        for (auto& active : activeBuses)
        {
            auto& output = active.output;

            // A bus is converted only in automatic mode, with a two-channel source measured as
            // mono (verdict 1) and not yet stored as one channel; the last test keeps a bus from
            // being converted twice.
            if (output.channelMode != OutputChannelMode::automatic
                || output.sourceLayout.size() != 2
                || output.stereoVerdict != 1
                || active.storedChannels == 1)
                continue;

            for (const auto& file : output.retainedFiles)
            {
                // The cancel check runs per file, so a cancel can leave earlier files mono while
                // the bus's layout and channel count still say stereo.
                throwIfCancelled();
                convertCapturedWavToMono (file);
            }

            // Layout, channel count and level sum change only after every file is converted;
            // levelSum switches to the mono sum that resultBusOrder compares.
            output.storedLayout = juce::AudioChannelSet::mono();
            active.storedChannels = 1;
            active.levelSum = active.monoLevelSum;
        }
    }

    void AutomaticPluginSampler::splitDuplicates()
    {
        const auto count = static_cast<int> (sweepVelocities.size());
        // Every entry starts false, so with duplicate removal off every capture is retained.
        std::vector<bool> removed (static_cast<size_t> (count), false);

        if (settings.removeDuplicates)
        {
            // Only a direct, strong enough match with its representative makes a capture a
            // duplicate; being linked through another member is not enough.
            std::set<std::pair<int, int>> strongMatches;

            // NaN or infinite scores and scores below the minimum correlation never count; pairs
            // are stored as (smaller, larger), so a match of 5 and 2 is found as (2, 5).
            for (const auto& match : similarity.matches)
                if (std::isfinite (match.score) && match.score >= settings.similaritySettings.minimumCorrelation)
                    strongMatches.insert (std::minmax (match.firstCaptureIndex, match.secondCaptureIndex));

            // Marks captures already placed in a group, so a capture in two groups, or listed
            // twice, throws.
            std::vector<bool> seen (static_cast<size_t> (count), false);

            for (const auto& group : similarity.groups)
            {
                const auto representative = group.representativeCaptureIndex;
                const auto& members = group.memberCaptureIndices;

                // The representative must be a real capture index and one of the group's own
                // members.
                if (representative < 0 || representative >= count
                    || std::find (members.begin(), members.end(), representative) == members.end())
                    throw std::logic_error ("Similarity group has no valid representative");

                for (const auto member : members)
                {
                    // No member may lie below the representative, which makes the representative
                    // the group's lowest index.
                    if (member < 0 || member >= count || member < representative || seen[static_cast<size_t> (member)])
                        throw std::logic_error ("Similarity group has inconsistent capture indices");

                    seen[static_cast<size_t> (member)] = true;
                }

                for (const auto member : members)
                {
                    if (member == representative)
                        continue;

                    // Example: group {2, 5, 9} with representative 2 needs both (2, 5) and (2, 9)
                    // among the strong matches; (5, 9) alone would not do for 9.
                    if (strongMatches.count (std::minmax (representative, member)) == 0)
                        throw std::logic_error ("Similarity group lacks a direct representative match");

                    removed[static_cast<size_t> (member)] = true;
                }
            }
        }

        retainedCaptureIndices.clear();
        removedDuplicateCaptureIndices.clear();

        // Every capture index lands in exactly one of the two lists, each in ascending order.
        for (int i = 0; i < count; ++i)
            (removed[static_cast<size_t> (i)] ? removedDuplicateCaptureIndices : retainedCaptureIndices).push_back (i);
    }

    std::vector<std::size_t> AutomaticPluginSampler::resultBusOrder() const
    {
        // When a bus has no mapping row, find_if returns end and the position equals the number of
        // rows, so unmapped buses sort after every mapped one.
        const auto rowPosition = [this] (int busIndex)
        {
            const auto& rows = mapping.outputs;
            const auto row = std::find_if (rows.begin(), rows.end(), [busIndex] (const OutputBusMapping& r)
                                           { return r.busIndex == busIndex; });
            return std::distance (rows.begin(), row);
        };

        std::vector<std::size_t> order (activeBuses.size());
        std::iota (order.begin(), order.end(), std::size_t { 0 });

        // Sorted by the bus's mapping row position, then by bus index. Example: rows for buses 3
        // and 1, active buses 1, 3 and 7 give the order 3, 1, 7.
        std::stable_sort (order.begin(), order.end(), [&] (std::size_t a, std::size_t b)
                          {
                              const auto busA = activeBuses[a].output.busIndex;
                              const auto busB = activeBuses[b].output.busIndex;
                              return std::make_pair (rowPosition (busA), busA) < std::make_pair (rowPosition (busB), busB); });

        // The importers plan round robins from the first bus: the reference bus with the
        // loudest openings over the sweep, the first of equals.
        std::optional<std::size_t> loudest;

        for (std::size_t position = 0; position < order.size(); ++position)
        {
            const auto& active = activeBuses[order[position]];
            const auto* row = mapping.findOutput (active.output.busIndex);

            // Strictly greater keeps the earliest of equally loud reference buses; buses without a
            // row or not marked as reference are never chosen.
            if (row != nullptr && row->roundRobinReference
                && (! loudest.has_value() || active.levelSum > activeBuses[order[*loudest]].levelSum))
                loudest = position;
        }

        if (loudest.has_value())
            std::rotate (order.begin(), order.begin() + static_cast<std::ptrdiff_t> (*loudest), order.begin() + static_cast<std::ptrdiff_t> (*loudest) + 1);

        return order;
    }

    AutomaticSamplingResult AutomaticPluginSampler::finish()
    {
        throwIfCancelled();

        // A second finish would commit a staging folder that has already been renamed away.
        if (committed)
            throw std::logic_error ("Automatic sampling sweep was already finished");

        // Every velocity of the sweep must have been captured before a result can be built.
        if (receivedCount != sweepVelocities.size())
            throw std::logic_error ("Cannot finish an incomplete automatic sampling sweep");

        if (activeBuses.empty())
            throw std::runtime_error (noAudioReachedMappedBusesMessage().toStdString());

        const auto referenceSounded = std::any_of (activeBuses.begin(), activeBuses.end(), [this] (const ActiveBus& active)
                                                   {
                                                       const auto* row = mapping.findOutput (active.output.busIndex);
                                                       return row != nullptr && row->roundRobinReference; });

        // With no mapping rows there is nothing to mark as a reference, so any sounding bus is
        // enough.
        if (! mapping.outputs.empty() && ! referenceSounded)
            throw std::runtime_error ("No audio reached an output marked RR ref. for this sound. Mark at least one output that "
                                      "carries this instrument as a round robin reference, and check its routing in the plug-in.");

        AutomaticSamplingResult result;
        result.passes = settings.passes;
        result.maxRoundRobins = settings.maxRoundRobins;
        result.captureDirectory = outputDirectory;
        result.captureVelocities = sweepVelocities;
        result.retainedCaptureIndices = retainedCaptureIndices;
        result.removedDuplicateCaptureIndices = removedDuplicateCaptureIndices;
        result.duplicateRemovalEnabled = settings.removeDuplicates;
        result.similarity = similarity;
        result.reportFile = outputDirectory.getChildFile ("sample-similarity.json");
        result.clipping = clipping;

        // The records stay as they are, so that a commit that fails can be tried again.
        for (const auto index : resultBusOrder())
        {
            const auto& active = activeBuses[index];

            // A bus must hold one file per capture of the sweep, because the lists below are
            // rebuilt by capture index.
            if (static_cast<size_t> (active.output.retainedFiles.size()) != sweepVelocities.size())
                throw std::logic_error ("An active output bus is missing captured velocity files");

            // A copy, so the bus's full list of files stays on the sampler in case a commit is
            // tried again.
            auto output = active.output;
            output.retainedVelocities.clear();
            output.retainedFiles.clear();

            const auto folder = outputDirectory.getChildFile (active.folderName);

            for (const auto capture : retainedCaptureIndices)
            {
                const auto velocity = sweepVelocities[static_cast<size_t> (capture)];
                output.retainedVelocities.push_back (velocity);
                // Files of removed duplicates are left out, and each file is named inside the
                // final capture folder rather than the staging folder.
                output.retainedFiles.add (captureWavFile (folder, capture, velocity));
            }

            result.outputBuses.push_back (std::move (output));
        }

        // This is the last point where a cancel can stop the sweep before anything on disk
        // changes.
        throwIfCancelled();

        const auto staging = studio::pathOf (stagingDirectory);
        const auto destination = studio::pathOf (outputDirectory);

        // Every file reaches the disk before the folder takes its final name, so that a
        // power cut leaves either no capture folder or a whole one.
        if (! storeOnDisk (staging))
            throw std::runtime_error (("Could not commit captured samples to: " + outputDirectory.getFullPathName()).toStdString());

        // A rename that never replaces: a folder someone made meanwhile, even an empty
        // one, makes the commit fail and stays as it was.
        try
        {
            studio::platform::renameWithoutReplacing (staging, destination);
        }
        catch (const std::exception&)
        {
            // Any failure of the rename gives the same message; committed stays false and the
            // staging folder stays held, so finish can run again or the folder can be discarded.
            throw std::runtime_error (("Could not commit captured samples to: " + outputDirectory.getFullPathName()).toStdString());
        }

        // The folder is committed; whether its new name reached the disk yet changes nothing.
        studio::platform::syncFolder (destination.parent_path());
        // Once committed is set, a later discard leaves the renamed folder alone; the staging path
        // is cleared and its lock released here.
        committed = true;
        stagingDirectory = juce::File();
        stagingLock.release();
        return result;
    }

    void AutomaticPluginSampler::discardStagingDirectory()
    {
        // Deleted while still held, so that nobody takes it for a leftover meanwhile.
        if (! committed && stagingDirectory.isDirectory())
            stagingDirectory.deleteRecursively();

        // The path and the lock are dropped whether or not anything was deleted, including after a
        // commit.
        stagingDirectory = juce::File();
        stagingLock.release();
    }
} // namespace kalvor::pluginhost
