// A finished bulk sweep turned into a sound project, on the capture worker.

#include "pluginhost/bulk/BulkPluginCaptureRunnerState.h"

#include "pluginhost/bulk/PresetPaths.h"
#include "pluginhost/engine/SamplingResultChecks.h"
#include "sound/DrumImporter.h"

#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        // Turns a set cancel flag into the run's cancel exception. An empty function never
        // cancels.
        void throwIfCancelled (const std::function<bool()>& isCancelled)
        {
            if (isCancelled && isCancelled())
                throw std::runtime_error (bulkCaptureCancelledMessage);
        }

        // The importer takes URLs, so each file becomes one URL, in the same order.
        juce::Array<juce::URL> urlsOf (const juce::Array<juce::File>& files)
        {
            juce::Array<juce::URL> urls;

            for (const auto& file : files)
                urls.add (juce::URL (file));

            return urls;
        }
    } // namespace

    // Checks the sweep and the destination, then plans the kept positions from the first bus. It
    // adds one track per output bus from those positions, cleans up, and saves. Any problem or
    // cancel is thrown rather than returned.
    BulkPluginCaptureRunner::ExportedSound BulkPluginCaptureRunner::exportCapturedSound (const AutomaticSamplingResult& result,
                                                                                         const juce::String& soundName,
                                                                                         const juce::File& projectFile,
                                                                                         int highestVelocity,
                                                                                         int lowestVelocity,
                                                                                         const std::function<bool()>& isCancelled)
    {
        throwIfCancelled (isCancelled);

        if (const auto problem = validateSamplingResult (result, highestVelocity, lowestVelocity); problem.isNotEmpty())
            throw std::invalid_argument (problem.toStdString());

        const auto name = soundName.trim();

        if (name.isEmpty())
            throw std::invalid_argument ("A captured sound must have a name");

        // An existing project is never overwritten.
        if (projectFile != juce::File() && projectFile.exists())
            throw std::invalid_argument (("A sound already exists at " + projectFile.getFullPathName()).toStdString());

        const auto folder = projectFile.getParentDirectory();

        // A default File means no destination was given.
        if (projectFile == juce::File() || ! folder.isDirectory())
            throw std::invalid_argument ("The captured sound directory does not exist");

        auto importer = std::make_shared<DrumImporter> (false);
        importer->name = name.toStdString();
        importer->projectFile = studio::pathOf (projectFile);
        importer->projectFolder = studio::pathOf (folder);
        importer->exportPath = studio::pathOf (folder.getChildFile ("export"));
        // A negative maxRoundRobins is clamped to 0 before the unsigned cast, so it cannot wrap to
        // a huge limit.
        importer->setMaxRoundRobins (static_cast<unsigned int> (juce::jmax (0, result.maxRoundRobins)));

        if (result.outputBuses.empty())
            throw std::runtime_error ("Round-robin limiting retained no captured samples");

        // The first bus is the round-robin reference: its levels decide which hits stay.
        const auto plan = importer->planRoundRobinImportForEmptySound (urlsOf (result.outputBuses.front().retainedFiles));

        if (plan.empty())
            throw std::runtime_error ("Round-robin limiting retained no captured samples");

        // Every bus uses the same plan positions, so each track holds the same hits. For example,
        // plan {0, 2, 5} takes files 0, 2 and 5 of each bus.
        for (const auto& bus : result.outputBuses)
        {
            throwIfCancelled (isCancelled);
            juce::Array<juce::File> files;

            for (const auto position : plan)
            {
                // If a bus has fewer retained files than a plan position refers to, the export
                // stops.
                if (position >= static_cast<std::size_t> (bus.retainedFiles.size()))
                    throw std::runtime_error ("Captured output buses have inconsistent sample positions");

                files.add (bus.retainedFiles.getReference (static_cast<int> (position)));
            }

            importer->addTrack (urlsOf (files), DrumImporter::TrackImportMode::individualWavs, {});

            const auto trackName = bus.trackName.isNotEmpty() ? bus.trackName : bus.pluginBusName;
            // The track just added is the last one, so its index is the track count minus one.
            importer->setTrackMetadata (static_cast<int> (importer->tracks->size()) - 1, trackName.toStdString(), bus.mixerInput.toStdString());
        }

        ExportedSound exported;
        exported.projectFile = projectFile;
        exported.busCount = result.outputBuses.size();

        std::vector<std::size_t> keptPositions;

        try
        {
            // keptPositions index into plan, not into the captures; they are mapped back below.
            keptPositions = importer->cleanUpCapturedSound (isCancelled);
        }
        catch (...)
        {
            // A clean-up stopped by the cancel reports it as the run's own cancel.
            throwIfCancelled (isCancelled);
            // Any other failure is rethrown unchanged.
            throw;
        }

        // For example, plan {0, 2, 5} with kept positions {0, 2} gives kept capture indices {0,
        // 5}.
        for (const auto position : keptPositions)
            exported.keptCaptureIndices.push_back (plan.at (position));

        throwIfCancelled (isCancelled);

        // This is checked again just before saving, since the clean-up ran after the first check.
        if (projectFile.exists())
            throw std::runtime_error ("The captured sound destination already exists");

        if (const auto error = importer->saveSoundProject(); error.isNotEmpty())
            throw std::runtime_error (error.toStdString());

        return exported;
    }
} // namespace kalvor::pluginhost
