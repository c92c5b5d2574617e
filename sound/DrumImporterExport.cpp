// DrumImporter: exporting a sound as layer files and a preset, or as a ".sound-zip".

#include "app/Utf8Text.h"
#include "sound/DrumImporter.h"

#include "app/Logging.h"
#include "app/Temporaries.h"
#include "app/WindowsPathLength.h"
#include "sound/LayerFileRender.h"
#include "sound/SoundArchive.h"
#include "sound/SoundFileNames.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace
{
    // The number of fresh temporary folder names tried before the export gives up.
    constexpr int folderAttempts = 10;
    // The removal filter below accepts only this prefix followed by exactly 32 lowercase hex
    // digits, the shape of the names made below.
    constexpr std::string_view exportFolderPrefix = "kalvor-sound-export-";

    std::int64_t millisecondsSince (std::chrono::steady_clock::time_point start)
    {
        // Nanoseconds are divided down to whole milliseconds, truncating.
        return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count() / 1000000;
    }
} // namespace

int DrumImporter::exportToFile (double& progress, bool makeArchive, const std::function<void (double)>& onProgress)
{
    // report stores each value in the caller's progress and forwards it to onProgress when one is
    // given.
    const auto report = [&] (double value)
    {
        progress = value;

        if (onProgress)
            onProgress (value);
    };

    report (0.0);
    const auto started = std::chrono::steady_clock::now();

    // Tracks with unequal active chop counts cannot form multi-layer samples, so nothing is
    // written and 0 hits are reported with progress complete.
    if (! haveEqualActiveChopCounts())
    {
        report (1.0);
        return 0;
    }

    report (0.1);
    // The export builds its own chops, samples and groups here instead of using fatSamples and
    // stats.
    rebuildAllChops();
    normaliseChopLevels();
    const auto working = buildFatSamples();

    if (working->empty())
    {
        report (1.0);
        return 0;
    }

    report (0.3);
    // groupRoundRobins reorders working; render then sorts it again by level.
    auto groups = groupRoundRobins (*working);
    report (0.4);

    // The path checks run before anything is rendered, so a path that is too long stops the export
    // before any layer file is written.
    const auto target = exportTargetPath();
    const auto folder = makeExportFolder (target, makeArchive);
    const auto layerFileNames = makeExportFileNames (trackSourceNames, fileExportType);
    // The archive path is empty when no archive is made.
    refuseTooLongExportPaths (folder.path, layerFileNames, makeArchive ? soundfilenames::archivePathFor (target) : std::filesystem::path());

    double renderProgress = 0.0;
    // Render progress is mapped onto 0.4 to 0.95, e.g. half the render reports 0.675.
    renderSamples (*working, renderProgress, folder.path, layerFileNames, [&] (double p)
                   { report (0.4 + 0.55 * p); });

    // The groups are moved into the sound, leaving groups empty.
    const auto sound = makeDrumSound (std::move (groups));
    studiolog::info ("alternative samples took: {}ms", millisecondsSince (started));
    writePresetJson (*sound, folder.path, layerFileNames);

    if (makeArchive)
    {
        // A value outside 0 to 1 is reported before zipping; zipFolder then writes the shared
        // progress itself, and onProgress is not called meanwhile.
        report (-1.0);
        zipFolder (folder.path, soundfilenames::archivePathFor (target), &progress);
    }

    report (1.0);
    studiolog::info ("processing was ok, took: {}ms", millisecondsSince (started));

    // The result counts the active samples only; inactive ones were not placed in the layer files.
    return static_cast<int> (std::count_if (working->begin(), working->end(), [] (const auto& sample)
                                            { return sample->active; }));
}

void DrumImporter::refuseTooLongExportPaths (const std::filesystem::path& folder,
                                             const std::vector<std::filesystem::path>& layerFileNames,
                                             const std::filesystem::path& archive) const
{
    namespace windowspaths = kalvor::studio::windowspaths;
    // Every check below is given this message.
    const std::string tooLong = "The export path is too long for Windows. Export to a shorter folder location or use shorter names and try again: ";

    // The archive and the preset are written under hidden temporary names first.
    if (! archive.empty())
        windowspaths::requireWithinLimit (archive, windowspaths::hiddenTemporaryFileReserve, tooLong);

    // The preset check keeps the same hidden-temporary-name reserve as the archive check.
    windowspaths::requireWithinLimit (presetPathIn (folder), windowspaths::hiddenTemporaryFileReserve, tooLong);

    const auto renderFolder = folder / renderFolderName;
    // The render folder is checked with room left for names inside it, and each layer file is then
    // checked with no reserve.
    windowspaths::requireWithinLimit (renderFolder, windowspaths::folderReserve, tooLong);

    for (const auto& fileName : layerFileNames)
        windowspaths::requireWithinLimit (renderFolder / fileName, 0, tooLong);
}

std::filesystem::path DrumImporter::exportTargetPath() const
{
    // For example, exportPath "out" with projectFolder "/p" gives "/p/out".
    return exportPath.is_absolute() ? exportPath : projectFolder / exportPath;
}

ExportFolder DrumImporter::makeExportFolder (const std::filesystem::path& target, bool makeArchive)
{
    // Without an archive the export writes straight into the target, and the returned folder is
    // not removed.
    if (! makeArchive)
        return { target, false };

    const auto temporaryRoot = std::filesystem::temp_directory_path();

    // Exports that were killed left their folders behind; those nobody holds go now.
    temporaries::removeUnheld (temporaryRoot, [] (const std::string& name)
                               { return name.size() == exportFolderPrefix.size() + 32 && name.starts_with (exportFolderPrefix)
                                        && name.find_first_not_of ("0123456789abcdef", exportFolderPrefix.size()) == std::string::npos; });

    for (int attempt = 0; attempt < folderAttempts; ++attempt)
    {
        const auto candidate = temporaryRoot / (std::string (exportFolderPrefix) + juce::Uuid().toString().toStdString());

        // Only a folder this call created is ever removed again.
        if (std::filesystem::create_directory (candidate))
            return { candidate, true };
    }

    throw std::runtime_error ("Could not create a temporary sound export directory");
}

std::vector<std::filesystem::path> DrumImporter::makeExportFileNames (const std::vector<std::filesystem::path>& sourceNames,
                                                                      const std::string& exportType)
{
    // Any type other than "wav24bit" gets ".flac".
    const std::string extension = exportType == "wav24bit" ? ".wav" : ".flac";
    std::vector<std::filesystem::path> names;
    names.reserve (sourceNames.size());

    for (std::size_t k = 0; k < sourceNames.size(); ++k)
    {
        const auto text = kalvor::studio::juceTextOf (sourceNames[k]);
        auto stem = juce::File::createLegalFileName (text).trim().toStdString();

        // A name left empty or equal to a dot name falls back to "Track". For example, "Kick?"
        // becomes "track-1-Kick.wav".
        if (stem.empty() || stem == "." || stem == "..")
            stem = "Track";

        // The 1-based track number keeps names distinct even when two stems are equal.
        names.push_back (kalvor::studio::pathFromUtf8 ("track-" + std::to_string (k + 1) + "-" + stem + extension));
    }

    return names;
}

void DrumImporter::renderSamples (FatSampleList& samples,
                                  double& progress,
                                  const std::filesystem::path& folder,
                                  const std::vector<std::filesystem::path>& layerFileNames,
                                  const std::function<void (double)>& onProgress)
{
    // The layer files hold the hits quietest first.
    std::stable_sort (samples.begin(), samples.end(), [] (const auto& a, const auto& b)
                      { return a->levels.at (a->referenceLayer) < b->levels.at (b->referenceLayer); });

    const RenderTarget target { sampleRate, folder / renderFolderName };
    // layerMaxDb is replaced by the peak levels returned by this render.
    layerMaxDb = renderLayerFiles (target, samples, layerFileNames, fileExportType, progress, onProgress);

    if (samples.empty())
        return;

    // There is one running offset per layer, sized from the first sample's spans.
    std::vector<int> offsets (samples.front()->spans.size(), 0);

    for (auto& sample : samples)
    {
        // Inactive samples occupy no room in the files and keep their old spans.
        if (! sample->active)
            continue;

        // For example, active layer-0 lengths of 100 and 80 give spans {0,100} and {100,180}.
        for (std::size_t i = 0; i < offsets.size() && i < sample->layers.size(); ++i)
        {
            const auto length = sample->layers[i].getNumSamples();
            sample->spans[i] = { offsets[i], offsets[i] + length };
            offsets[i] += length;
        }
    }
}

juce::ReferenceCountedObjectPtr<DrumSound> DrumImporter::makeDrumSound (GroupList groups) const
{
    juce::ReferenceCountedObjectPtr<DrumSound> sound (new DrumSound());
    // The sound has one layer per track, with every layer flag false.
    sound->layerCount = tracks->size();
    sound->layerFlags.assign (sound->layerCount, false);

    for (auto& group : groups)
        sound->layers.push_back (std::move (group));

    sound->sortLayers();
    return sound;
}
