// DrumImporter: the sound project text, saving it and copying a sound.

#include "sound/DrumImporter.h"

#include "app/Logging.h"
#include "app/StoredPaths.h"
#include "app/Utf8Text.h"
#include "app/WindowsPathLength.h"
#include "sound/FileReplacement.h"
#include "sound/LayoutJsonDocument.h"

#include <fmt/format.h>
#include <stdexcept>

namespace
{
    /** An audio file's path as the project stores it: relative to the project's folder
    (absolute when the sound has no folder yet or the file is on another drive), with "/"
    separators on every system. */
    std::string projectPathOf (const juce::URL& url, const std::filesystem::path& projectFolder)
    {
        const auto file = url.getLocalFile();

        if (projectFolder.empty())
            return kitdocument::storedPathText (kalvor::studio::pathOf (file));

        const auto relative = file.getRelativePathFrom (kalvor::studio::fileOf (projectFolder));
        return kitdocument::storedPathText (kalvor::studio::pathFromUtf8 (relative.toStdString()));
    }

    rapidjson::Value stringValue (const std::string& text, rapidjson::Document::AllocatorType& allocator)
    {
        // Copies the text into the document's allocator, so the value does not depend on the
        // lifetime of the string.
        return rapidjson::Value (text, allocator);
    }

    /** Writes the text so that the target is always either the old file or the whole new
        text. Returns the failure sentence, or empty. */
    juce::String writeProjectText (const std::string& text, const std::filesystem::path& target)
    {
        const auto failure = replaceFileContents (target, text.data(), text.size());

        // An empty optional means the target now holds the whole new text.
        if (! failure.has_value())
            return {};

        // Each failed step gets its own sentence. The replace step breaks out of the switch to the
        // commit message after it.
        switch (failure->step)
        {
            case FileReplacementFailure::Step::createTemporary:
                return "Could not create a temporary sound project beside " + kalvor::studio::fileOf (target).getFullPathName();
            case FileReplacementFailure::Step::write:
                return "Could not write the sound project: " + failure->reason;
            case FileReplacementFailure::Step::replace:
                break;
        }

        return "Could not commit the sound project: " + kalvor::studio::fileOf (target).getFullPathName();
    }
} // namespace

std::string DrumImporter::toJson() const
{
    // Without tracks, no rate is needed, so an unset rate is allowed.
    if (! tracks->empty() && sampleRate < 1.0)
        throw std::runtime_error ("sample rate hasn't been set!");

    // Starts from the loaded project document. The members below are set on it, and removed where
    // they no longer apply.
    LayoutJsonDocument project (*projectDocument);
    auto& allocator = project.allocator();

    project.set ("name", name);

    rapidjson::Value audioFiles (rapidjson::kArrayType);

    // With per-track files, each track gets its own array of paths. Otherwise, every track's files
    // go into one flat list.
    if (individualWavs && ! tracks->empty())
    {
        for (const auto& track : *tracks)
        {
            rapidjson::Value trackFiles (rapidjson::kArrayType);

            for (const auto& url : track->files)
                trackFiles.PushBack (stringValue (projectPathOf (url, projectFolder), allocator), allocator);

            audioFiles.PushBack (trackFiles, allocator);
        }

        project.set ("audioFiles", std::move (audioFiles), { true, false });
    }
    else
    {
        for (const auto& track : *tracks)
            for (const auto& url : track->files)
                audioFiles.PushBack (stringValue (projectPathOf (url, projectFolder), allocator), allocator);

        project.set ("audioFiles", std::move (audioFiles));
    }

    if (! tracks->empty())
    {
        rapidjson::Value trackNames (rapidjson::kArrayType);

        for (const auto& track : *tracks)
            trackNames.PushBack (stringValue (track->name, allocator), allocator);

        project.set ("trackNames", std::move (trackNames));
    }
    else
    {
        // Removed rather than left stale, because loading requires one name per audio layer.
        project.remove ("trackNames");
    }

    rapidjson::Value mixerInputs (rapidjson::kArrayType);
    rapidjson::Value pregains (rapidjson::kArrayType);

    for (const auto& track : *tracks)
    {
        mixerInputs.PushBack (stringValue (track->mixerInput, allocator), allocator);
        pregains.PushBack (rapidjson::Value (track->pregain), allocator);
    }

    project.set ("mixerInputs", std::move (mixerInputs));
    project.set ("pregains", std::move (pregains));
    project.set ("chokeTime", chokeTime);
    project.set ("selfDampening", selfDampening);
    project.set ("crossFading", crossFading);
    project.set ("transientAttack", transientAttack);
    project.set ("transientDuration", transientDuration);
    project.set ("silenceDb", silenceDb);
    project.set ("maxChopLength", maxChopLength);
    // Clamped at 0 before the unsigned cast, as in the preset.
    project.set ("sampleFadeOutMs", static_cast<unsigned int> (std::max (0, sampleFadeOutMs)));
    project.set ("separationDb", separationDb);
    project.set ("maxRoundRobins", maxRoundRobins);
    // Only 1 is stored as rms; every other value is written as peak.
    project.set ("roundRobinGrouping", roundRobinGrouping == 1 ? "rms" : "peak");
    project.set ("rmsWindowMs", rmsWindowMs);

    if (! alternativeSampleDbRanges.empty())
    {
        rapidjson::Value ranges (rapidjson::kArrayType);

        for (const auto& [minDb, maxDb] : alternativeSampleDbRanges)
        {
            rapidjson::Value range (rapidjson::kObjectType);
            range.AddMember ("min", widenForJson (minDb), allocator);
            range.AddMember ("max", widenForJson (maxDb), allocator);
            ranges.PushBack (range, allocator);
        }

        project.set ("alternativeSampleDbRanges", std::move (ranges), { false, true });
    }
    else
    {
        // Without ranges, the member is removed, so a later load reads none and export uses each
        // group's own levels.
        project.remove ("alternativeSampleDbRanges");
    }

    rapidjson::Value cuts (rapidjson::kArrayType);

    // Cuts come from the first track's chops only; with no tracks, the list is written empty.
    if (! tracks->empty())
    {
        for (const auto& [position, chop] : *tracks->front()->chops)
        {
            rapidjson::Value cut (rapidjson::kObjectType);
            cut.AddMember ("cut", position, allocator);
            cut.AddMember ("active", chop->active, allocator);
            cut.AddMember ("rrShift", chop->rrShift, allocator);
            cuts.PushBack (cut, allocator);
        }
    }

    project.set ("cuts", std::move (cuts), { false, true, true });
    return project.toText();
}

juce::String DrumImporter::saveSoundProject()
{
    try
    {
        // Any exception from here on, including the path-length check, becomes the returned
        // message instead of escaping.
        const auto text = toJson();

        // Returns an empty string on success and otherwise a sentence describing the failure.
        if (text.empty())
            return "There is nothing to save";

        if (projectFile.empty())
            return "The sound project has no destination filename";

        // Written first under a hidden temporary name beside it, a longer one.
        kalvor::studio::windowspaths::requireWithinLimit (projectFile,
                                                          kalvor::studio::windowspaths::hiddenTemporaryFileReserve,
                                                          "The sound project path is too long for Windows. Save the sound in a shorter folder location or under a shorter name and try again: ");

        if (auto failure = writeProjectText (text, projectFile); failure.isNotEmpty())
            return failure;

        // Recorded only after a successful write, so a failed save still counts as unsaved
        // changes.
        savedProjectText = text;
        updateInfo();
        return {};
    }
    catch (const std::exception& e)
    {
        return kalvor::studio::juceText (e.what());
    }
}

bool DrumImporter::save()
{
    const auto failure = saveSoundProject();

    if (failure.isEmpty())
        return true;

    // The title names only the file; the body carries the reason from saveSoundProject.
    showWarning (fmt::format ("Cannot save: {}", kalvor::studio::utf8Of (projectFile.filename())), failure.toStdString());
    return false;
}

bool DrumImporter::hasUnsavedChanges() const
{
    try
    {
        // The whole text is compared, so a change to any serialised setting counts as unsaved.
        return toJson() != savedProjectText;
    }
    catch (const std::exception& e)
    {
        studiolog::warn ("can't compare project state: {}", e.what());
        // When the state cannot be serialised, a sound with tracks counts as changed and an empty
        // one does not.
        return ! tracks->empty();
    }
}

std::shared_ptr<DrumImporter> DrumImporter::clone() const
{
    auto copy = std::make_shared<DrumImporter> (false);

    copy->projectFile = projectFile;
    // A new document with its own allocator. CopyFrom makes a deep copy, so edits to the copy's
    // document leave the original's untouched.
    copy->projectDocument = std::make_shared<rapidjson::Document>();
    copy->projectDocument->CopyFrom (*projectDocument, copy->projectDocument->GetAllocator());
    copy->savedProjectText = savedProjectText;
    copy->sampleRate = sampleRate;
    copy->maxRoundRobins = maxRoundRobins;
    copy->roundRobinGrouping = roundRobinGrouping;
    copy->rmsWindowMs = rmsWindowMs;
    copy->individualWavs = individualWavs;
    copy->longestTrackLength = longestTrackLength;
    copy->name = name;
    copy->transientMode = transientMode;
    copy->transientAttack = transientAttack;
    copy->transientDuration = transientDuration;
    copy->silenceDb = silenceDb;
    copy->maxChopLength = maxChopLength;
    copy->sampleFadeOutMs = sampleFadeOutMs;
    copy->chokeTime = chokeTime;
    copy->selfDampening = selfDampening;
    copy->crossFading = crossFading;
    copy->fileExportType = fileExportType;
    copy->trackSourceNames = trackSourceNames;
    copy->separationDb = separationDb;
    copy->layerMaxDb = layerMaxDb;
    copy->alternativeSampleDbRanges = alternativeSampleDbRanges;
    copy->projectFolder = projectFolder;
    copy->exportPath = exportPath;
    copy->renderFolderName = renderFolderName;
    copy->reservedStatsValue = reservedStatsValue;

    for (const auto& track : *tracks)
    {
        // Each track is cloned and its delegate pointed at the copy, so the copy's tracks report
        // to the copy, not the original.
        auto trackCopy = track->clone();
        trackCopy->delegate = copy.get();
        copy->tracks->push_back (std::move (trackCopy));
    }

    return copy;
}
