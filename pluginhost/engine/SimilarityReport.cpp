/*
 * Builds the similarity report as a tree of juce::var objects from the sampler's settings,
 * analysis results, buses and clipping. It serialises the tree with juce::JSON, turns its line
 * ends into CR LF and hands the bytes to replaceFileContents. The small converters in the
 * anonymous namespace each map one analysis type to an object. JsonObject keeps the member order,
 * so the order of the set calls below is the order of the keys in the file. The sampler's
 * retainedCaptureIndices must be sorted ascending, because membership is tested by binary search.
 */
#include "pluginhost/engine/SimilarityReport.h"

#include "app/Utf8Text.h"
#include "pluginhost/engine/AutomaticPluginSampler.h"
#include "pluginhost/engine/CaptureFolders.h"
#include "sound/FileReplacement.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace kalvor::pluginhost
{
    namespace
    {
        // Written as the report's first member.
        constexpr int schemaVersion = 4;
        // With the 100 ms delay, a rename that keeps failing waits four times, about 400 ms in
        // all, before the fifth failure throws.
        constexpr int replacementAttempts = 5;
        constexpr auto replacementRetryDelay = std::chrono::milliseconds (100);
        // Upper bound on the digits juce::JSON::toString writes after the decimal point of a
        // double.
        constexpr int maximumDecimalPlaces = 15;

        /** A JSON object whose members keep the order they were set in. */
        class JsonObject
        {
        public:
            JsonObject& set (const char* key, const juce::var& value)
            {
                // New keys are appended to the object's property list, which is what keeps them in
                // the order they were set.
                object->setProperty (key, value);
                return *this;
            }

            // The var shares the reference-counted DynamicObject rather than copying it, so a set
            // made after the conversion still shows in it.
            operator juce::var() const { return juce::var (object.get()); }

        private:
            juce::DynamicObject::Ptr object { new juce::DynamicObject() };
        };

        // juce::var has no unsigned 64-bit integer, so counts are stored as juce::int64.
        juce::var count (std::uint64_t value)
        {
            return static_cast<juce::int64> (value);
        }

        // Items are converted in iteration order; an empty sequence gives an empty JSON array
        // rather than leaving the key out.
        template <typename Sequence, typename Convert>
        juce::var arrayOf (const Sequence& items, Convert&& convert)
        {
            juce::Array<juce::var> array;

            for (const auto& item : items)
                array.add (convert (item));

            return array;
        }

        juce::var intArray (const std::vector<std::int32_t>& values)
        {
            return arrayOf (values, [] (std::int32_t value)
                            { return juce::var (value); });
        }

        juce::var similaritySettingsObject (const SampleSimilaritySettings& s)
        {
            return JsonObject()
                .set ("comparisonMode", similarityComparisonModeText (s.comparisonMode))
                .set ("windowSeconds", s.windowSeconds)
                .set ("maxLagSeconds", s.maxLagSeconds)
                .set ("minimumCorrelation", s.minimumCorrelation)
                .set ("silenceFloorDb", s.silenceFloorDb)
                .set ("minimumWindowSeconds", s.minimumWindowSeconds)
                .set ("durationToleranceSeconds", s.durationToleranceSeconds)
                .set ("durationToleranceFraction", s.durationToleranceFraction);
        }

        juce::var pluginObject (const PluginIdentity& plugin)
        {
            return JsonObject()
                .set ("identifier", plugin.identifier)
                .set ("name", plugin.name)
                .set ("manufacturer", plugin.manufacturer)
                .set ("format", plugin.format)
                .set ("version", plugin.version)
                .set ("uniqueId", plugin.uniqueId);
        }

        juce::var matchObject (const SampleSimilarityMatch& match)
        {
            return JsonObject()
                .set ("firstCaptureIndex", match.firstCaptureIndex)
                .set ("secondCaptureIndex", match.secondCaptureIndex)
                .set ("firstVelocity", match.firstVelocity)
                .set ("secondVelocity", match.secondVelocity)
                .set ("lagSamples", match.lagSamples)
                .set ("score", match.score)
                .set ("buses", arrayOf (match.buses, [] (const SampleSimilarityBusCorrelation& bus)
                                        { return JsonObject().set ("busIndex", bus.busIndex).set ("correlation", bus.correlation); }));
        }

        /** The sweep's peak and what its files clipped; a member added after the others, so
            that readers of earlier reports find everything where it was. */
        juce::var clippingObject (const CaptureClipping& clipping)
        {
            JsonObject object;
            // clippedFileCount is the size of the clippedFiles list written last, so the two agree
            // in every report.
            object.set ("clippedSampleCount", static_cast<juce::int64> (clipping.clippedSamples))
                .set ("clippedFileCount", clipping.clippedFiles.size())
                .set ("peak", static_cast<double> (clipping.peak));

            // Silence has no level in decibels, and JSON no number for minus infinity.
            if (const auto decibels = clipping.peakDecibels())
                object.set ("peakDbfs", *decibels);

            object.set ("clippedFiles", arrayOf (clipping.clippedFiles, [] (const juce::String& file)
                                                 { return juce::var (file); }));
            return object;
        }

        juce::var groupObject (const SampleSimilarityGroup& group)
        {
            return JsonObject()
                .set ("representativeCaptureIndex", group.representativeCaptureIndex)
                .set ("memberCaptureIndices", arrayOf (group.memberCaptureIndices, [] (int index)
                                                       { return juce::var (index); }));
        }

        /** Every line break as CR LF: a lone LF gains its CR, an existing CR LF stays. */
        std::string withCrLfLineEnds (const juce::String& text)
        {
            // Working on UTF-8 bytes is enough, because CR and LF bytes never occur inside a
            // multi-byte UTF-8 sequence.
            const auto utf8 = text.toStdString();
            std::string result;
            // Reserves room for one added CR per 16 bytes, e.g. 1700 bytes for 1600; more line
            // breaks than that only make the string grow again.
            result.reserve (utf8.size() + utf8.size() / 16);

            for (size_t i = 0; i < utf8.size(); ++i)
            {
                // Example: a, LF, b, CR LF, c becomes a, CR LF, b, CR LF, c; a LF at the very
                // first byte also gains a CR.
                if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
                    result += '\r';

                result += utf8[i];
            }

            return result;
        }

        [[noreturn]] void failToWrite (const juce::File& target)
        {
            throw std::runtime_error (("Could not write captured sample similarity report: " + target.getFullPathName()).toStdString());
        }

        /** Replaces the target with the complete text. Only a failed rename earns another
            attempt (each one writes a fresh temporary file); a report that could not be
            written whole never reaches the target. */
        void replaceReport (const juce::File& target, const std::string& text)
        {
            const auto path = studio::pathOf (target);

            // The attempt count is tested only after a failure, so a success on any try returns at
            // once.
            for (int attempt = 1;; ++attempt)
            {
                const auto failure = replaceFileContents (path, text.data(), text.size());

                if (! failure.has_value())
                    return;

                // A failure while writing the temporary file throws at once; a rename failure on
                // the fifth attempt throws without sleeping.
                if (failure->step != FileReplacementFailure::Step::replace || attempt == replacementAttempts)
                    failToWrite (target);

                std::this_thread::sleep_for (replacementRetryDelay);
            }
        }
    } // namespace

    void writeSimilarityReport (const AutomaticPluginSampler& sampler)
    {
        const auto& settings = sampler.settings;
        const auto& velocities = sampler.sweepVelocities;
        const auto& retained = sampler.retainedCaptureIndices;
        const auto& analysis = sampler.similarity;

        // std::binary_search gives a meaningful answer only on an ascending range, which
        // retainedCaptureIndices must be.
        const auto isRetained = [&retained] (int captureIndex)
        { return std::binary_search (retained.begin(), retained.end(), captureIndex); };

        // pass is captureIndex modulo passes, counted from 1: with 3 passes, capture 7 is pass 2.
        // This needs settings.passes above zero.
        const auto captureObject = [&] (const SampleSimilarityCapture& capture)
        {
            return JsonObject()
                .set ("captureIndex", capture.captureIndex)
                .set ("velocity", capture.velocity)
                .set ("pass", capture.captureIndex % settings.passes + 1)
                .set ("retainedAfterDuplicateRemoval", isRetained (capture.captureIndex))
                .set ("fullSampleCount", static_cast<juce::int64> (capture.fullSampleCount))
                .set ("busWindows", arrayOf (capture.busWindows, [] (const SampleSimilarityBusWindow& window)
                                             { return JsonObject()
                                                   .set ("busIndex", window.busIndex)
                                                   .set ("sourceChannels", window.audio.getNumChannels())
                                                   .set ("retainedSamples", window.audio.getNumSamples()); }));
        };

        const auto outputBusObject = [] (const AutomaticPluginSampler::ActiveBus& bus)
        {
            // Paths relative to the capture folder, with this platform's separator.
            const auto velocityFiles = arrayOf (bus.output.retainedFiles, [&bus] (const juce::File& file)
                                                { return juce::var (bus.folderName + juce::File::getSeparatorString() + file.getFileName()); });

            return JsonObject()
                .set ("busIndex", bus.output.busIndex)
                .set ("pluginBusName", bus.output.pluginBusName)
                .set ("trackName", bus.output.trackName)
                .set ("mixerInput", bus.output.mixerInput)
                .set ("sourceChannels", bus.output.sourceLayout.size())
                .set ("storedChannels", bus.storedChannels)
                .set ("velocityFiles", velocityFiles);
        };

        JsonObject report;
        // analysis, originalFilesPreserved and compareAcrossVelocities are the same in every
        // report. captureCount counts the sweep's velocities, while the two index lists name which
        // captures stayed and which ones duplicate removal took out.
        report.set ("schemaVersion", schemaVersion)
            .set ("analysis", "normalized-cross-correlation")
            .set ("originalFilesPreserved", true)
            .set ("duplicateRemovalEnabled", settings.removeDuplicates)
            .set ("retainedAfterDuplicateRemovalCount", static_cast<int> (retained.size()))
            .set ("retainedCaptureIndices", intArray (retained))
            .set ("removedDuplicateCaptureIndices", intArray (sampler.removedDuplicateCaptureIndices))
            .set ("compareAcrossVelocities", true)
            .set ("sampleRate", settings.sampleRate)
            .set ("midiChannel", settings.midiChannel)
            .set ("noteNumber", settings.noteNumber)
            .set ("passes", settings.passes)
            .set ("maxRoundRobins", settings.maxRoundRobins)
            .set ("captureCount", static_cast<int> (velocities.size()))
            .set ("comparedPairCount", count (analysis.comparedPairCount))
            .set ("durationSkippedPairCount", count (analysis.durationSkippedPairCount))
            .set ("settings", similaritySettingsObject (settings.similaritySettings));

        // Without a chosen comparison channel the key is left out rather than written as null;
        // when present, it sits between settings and plugin.
        if (analysis.comparisonChannel.has_value())
            report.set ("comparisonChannel", JsonObject().set ("busIndex", analysis.comparisonChannel->busIndex).set ("channelIndex", analysis.comparisonChannel->channelIndex));

        report.set ("plugin", pluginObject (sampler.mapping.plugin))
            .set ("captures", arrayOf (sampler.analysisInputs, captureObject))
            .set ("outputBuses", arrayOf (sampler.activeBuses, outputBusObject))
            .set ("matches", arrayOf (analysis.matches, matchObject))
            .set ("groups", arrayOf (analysis.groups, groupObject))
            .set ("clipping", clippingObject (sampler.clipping));

        // The length check runs before any file is touched, so a path that is too long fails with
        // that check's message and not the write error.
        const auto target = sampler.stagingDirectory.getChildFile ("sample-similarity.json");
        checkCapturePathLength (target, similarityReportReservedCharacters);

        // Passing false asks for multi-line, indented output, so the text has line breaks for the
        // CR LF pass to rewrite.
        replaceReport (target, withCrLfLineEnds (juce::JSON::toString (report, false, maximumDecimalPlaces)));
    }
} // namespace kalvor::pluginhost
