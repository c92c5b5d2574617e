// DrumImporter: checking and loading a sound project.

#include "app/Utf8Text.h"
#include "sound/DrumImporter.h"

#include "app/AudioFilesLayout.h"
#include "app/JsonFiles.h"
#include "app/JsonValidation.h"
#include "app/StoredPaths.h"
#include "sound/SoundExportTypes.h"
#include "sound/SoundFileNames.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <limits>
#include <stdexcept>

namespace
{
    // The same bounds the planning options are checked against, here applied to stored values.
    constexpr int storedMaxRoundRobinLimit = 128;
    constexpr int storedMinRmsWindowMs = 1;
    constexpr int storedMaxRmsWindowMs = 1000;

    /** The members of a project, in file order, with their types. */
    constexpr std::array<JsonMemberRule, 20> projectRules { {
        { JsonType::String, true, "name" },
        { JsonType::Boolean, false, "printReport" },
        { JsonType::String, false, "transientMode" },
        { JsonType::Float, true, "transientAttack" },
        { JsonType::Float, true, "transientDuration" },
        { JsonType::Float, false, "minDumpeningDuration" },
        { JsonType::Float, false, "maxDumpeningDuration" },
        { JsonType::Float, true, "separationDb" },
        { JsonType::Float, true, "silenceDb" },
        { JsonType::Float, false, "maxChopLength" },
        { JsonType::PositiveInteger, true, "sampleFadeOutMs" },
        { JsonType::Float, false, "chokeTime" },
        { JsonType::Array, true, "audioFiles" },
        { JsonType::Array, false, "trackNames" },
        { JsonType::Array, false, "mixerInputs" },
        { JsonType::Array, false, "pregains" },
        { JsonType::Boolean, false, "selfDampening" },
        { JsonType::Boolean, false, "crossFading" },
        { JsonType::Array, false, "alternativeSampleDbRanges" },
        { JsonType::Array, false, "cuts" },
    } };

    // Returns null when the member is absent, so optional members can be tested and read in one
    // step.
    const rapidjson::Value* findMember (const rapidjson::Value& object, const char* name)
    {
        const auto found = object.FindMember (name);
        return found != object.MemberEnd() ? &found->value : nullptr;
    }

    bool isIntInRange (const rapidjson::Value& value, int lowest, int highest)
    {
        // Only integer-typed values pass. A value written as 2.0 is a double in rapidjson and
        // fails, as does one outside int.
        return value.IsInt() && value.GetInt() >= lowest && value.GetInt() <= highest;
    }

    /** Entries the load reads as one type are refused up front when they are another. */
    void requireEntries (const rapidjson::Value& project, const char* name, JsonType type)
    {
        const auto* array = findMember (project, name);

        // An absent member passes, since its presence is not required.
        if (array == nullptr)
            return;

        for (rapidjson::SizeType i = 0; i < array->Size(); ++i)
            if (const auto problem = checkJsonType ((*array)[i], type); ! problem.empty())
                throw std::runtime_error (fmt::format ("{} entry {}: {}", name, i + 1, problem));
    }

    /** Single precision, as the module keeps these values. */
    double singlePrecision (const rapidjson::Value& value)
    {
        // Rounds through float, so a stored 0.1 reads back as the float nearest 0.1, widened to
        // double.
        return static_cast<double> (static_cast<float> (value.GetDouble()));
    }

    std::vector<Track::Chop> readCuts (const rapidjson::Value& project)
    {
        std::vector<Track::Chop> cuts;

        if (const auto* entries = findMember (project, "cuts"))
        {
            for (const auto& entry : entries->GetArray())
            {
                Track::Chop cut;
                // The position is clamped to the largest int instead of wrapping when cast.
                cut.start = static_cast<int> (std::min<unsigned> (entry["cut"].GetUint(), std::numeric_limits<int>::max()));
                cut.active = entry["active"].GetBool();

                // An absent rrShift keeps the Chop default.
                if (const auto* shift = findMember (entry, "rrShift"))
                    cut.rrShift = shift->GetInt();

                cuts.push_back (cut);
            }
        }

        return cuts;
    }

    /** The audio file a project names. One that may not be opened here (a network or
        device path from someone else's project) is refused as it is stored, before any
        path is made of it or any file call. */
    juce::URL urlFor (const rapidjson::Value& storedPath, const std::filesystem::path& folder)
    {
        // Viewed with its stored length, so the check sees the whole stored string.
        const std::string_view text { storedPath.GetString(), storedPath.GetStringLength() };

        if (! kitdocument::isLocalStoredPath (text))
            throw std::runtime_error (kitdocument::notLocalPathMessage (text));

        // Projects saved on Windows store "\" separators; they resolve here as well.
        return juce::URL (kalvor::studio::fileOf (kitdocument::resolveStoredPath (text, folder)));
    }
} // namespace

void DrumImporter::validateSoundProject (const rapidjson::Value& project)
{
    if (! project.IsObject())
        throw std::runtime_error ("a sound project must be a JSON object");

    // Runs first, so the later checks and the load may read these members as their declared types.
    validateJsonMembers (project, projectRules, "");
    kitdocument::audioFilesLayout (project["audioFiles"]);

    if (const auto* limit = findMember (project, "maxRoundRobins"); limit != nullptr && ! isIntInRange (*limit, 0, storedMaxRoundRobinLimit))
        throw std::runtime_error (fmt::format ("maxRoundRobins must be an integer from 0 to {} (0 means unlimited)", storedMaxRoundRobinLimit));

    if (const auto* grouping = findMember (project, "roundRobinGrouping"))
    {
        // peakNormalizedRms is still accepted; on load, it selects RMS grouping and its stored
        // ranges are dropped.
        const bool known = grouping->IsString()
                           && (grouping->GetString() == std::string_view ("peak") || grouping->GetString() == std::string_view ("rms")
                               || grouping->GetString() == std::string_view ("peakNormalizedRms"));

        if (! known)
            throw std::runtime_error ("roundRobinGrouping must be either peak or rms");
    }

    if (const auto* window = findMember (project, "rmsWindowMs"); window != nullptr && ! isIntInRange (*window, storedMinRmsWindowMs, storedMaxRmsWindowMs))
        throw std::runtime_error (fmt::format ("rmsWindowMs must be an integer from {} to {}", storedMinRmsWindowMs, storedMaxRmsWindowMs));

    // trackNames is already known to be an array here, because the member rules ran first.
    if (const auto* names = findMember (project, "trackNames"); names != nullptr && names->Size() != project["audioFiles"].Size())
        throw std::runtime_error ("trackNames must contain one name per audio layer");

    // cuts must be an array of objects before each entry is checked as one.
    validateJsonMember ("cuts", project, false, JsonType::Array, "");
    requireEntries (project, "cuts", JsonType::Object);

    // Every cut is checked as the first one is: a cut without a position or flag cannot be placed.
    if (const auto* cuts = findMember (project, "cuts"))
    {
        for (const auto& cut : cuts->GetArray())
        {
            validateJsonMember ("cut", cut, true, JsonType::PositiveInteger, "");
            validateJsonMember ("active", cut, true, JsonType::Boolean, "");
            validateJsonMember ("rrShift", cut, false, JsonType::Int, "");
        }
    }

    if (const auto* mode = findMember (project, "transientMode"))
        if (mode->GetString() != std::string_view ("cymbal") && mode->GetString() != std::string_view ("drum"))
            throw std::runtime_error ("transientMode not recognised, it must be either cymbal or drum");

    // Not in the rules table, so its type is checked here before GetString below.
    validateJsonMember ("fileExportType", project, false, JsonType::String, "");

    if (const auto* type = findMember (project, "fileExportType"))
        if (std::find (soundExportTypes.begin(), soundExportTypes.end(), std::string_view (type->GetString(), type->GetStringLength())) == soundExportTypes.end())
            throw std::runtime_error ("fileExportType not recognised");

    // A list with even one entry of the wrong type is refused, before the load reads the entries
    // with GetString or GetDouble.
    requireEntries (project, "trackNames", JsonType::String);
    requireEntries (project, "mixerInputs", JsonType::String);
    requireEntries (project, "pregains", JsonType::Number);
    requireEntries (project, "alternativeSampleDbRanges", JsonType::Object);
}

std::vector<DrumImporter::DbRange> DrumImporter::readAlternativeSampleDbRanges (const rapidjson::Value& project)
{
    std::vector<DbRange> ranges;
    const auto* entries = findMember (project, "alternativeSampleDbRanges");

    // A missing member gives no ranges.
    if (entries == nullptr)
        return ranges;

    requireEntries (project, "alternativeSampleDbRanges", JsonType::Object);

    for (const auto& entry : entries->GetArray())
    {
        // Each entry needs numeric min and max; the values are narrowed to float.
        hasJsonMember ("min", entry, true, JsonType::Float, "alternativeSampleDbRanges");
        hasJsonMember ("max", entry, true, JsonType::Float, "alternativeSampleDbRanges");
        ranges.emplace_back (static_cast<float> (entry["min"].GetDouble()), static_cast<float> (entry["max"].GetDouble()));
    }

    return ranges;
}

void DrumImporter::loadSoundProject (const std::filesystem::path& file,
                                     double& progress,
                                     const std::function<bool()>& isCancelled,
                                     const std::function<void (double)>& onProgress)
{
    // Cancellation is thrown as an exception, so a cancelled load unwinds like a failed one.
    const auto checkCancelled = [&]
    {
        if (isCancelled && isCancelled())
            throw std::runtime_error ("Sound loading was cancelled");
    };

    const auto report = [&] (double value)
    {
        if (onProgress)
            onProgress (value);
    };

    checkCancelled();
    progress = 0.0;
    report (0.0);

    // Read and validated before clear(), so a file that fails either step leaves the current sound
    // as it was.
    std::shared_ptr<rapidjson::Document> document = readJsonFile (file);
    validateSoundProject (*document);

    clear();
    projectFile = file;
    projectDocument = document;
    const auto& project = *projectDocument;
    auto ranges = readAlternativeSampleDbRanges (project);

    // Absent settings take these defaults: no round-robin limit, peak grouping and a 50 ms window.
    maxRoundRobins = project.HasMember ("maxRoundRobins") ? project["maxRoundRobins"].GetInt() : 0;

    const std::string grouping = project.HasMember ("roundRobinGrouping") ? project["roundRobinGrouping"].GetString() : "peak";
    // Any other accepted value, rms or peakNormalizedRms, selects RMS grouping.
    roundRobinGrouping = grouping == "peak" ? 0 : 1;
    rmsWindowMs = project.HasMember ("rmsWindowMs") ? project["rmsWindowMs"].GetInt() : 50;

    if (const auto* type = findMember (project, "fileExportType"))
        fileExportType = type->GetString();

    name = project["name"].GetString();

    if (const auto* mode = findMember (project, "transientMode"))
        transientMode = mode->GetString();

    if (const auto* flag = findMember (project, "selfDampening"))
        selfDampening = flag->GetBool();

    if (const auto* flag = findMember (project, "crossFading"))
        crossFading = flag->GetBool();

    transientAttack = singlePrecision (project["transientAttack"]);
    transientDuration = singlePrecision (project["transientDuration"]);
    chokeTime = project.HasMember ("chokeTime") ? singlePrecision (project["chokeTime"]) : 0.0;
    // Narrowed to float directly, without singlePrecision.
    silenceDb = static_cast<float> (project["silenceDb"].GetDouble());
    maxChopLength = project.HasMember ("maxChopLength") ? project["maxChopLength"].GetDouble() : 0.0;

    // Stored relative paths resolve against the project file's folder.
    projectFolder = file.parent_path();

    // The name is only a default for where exports go: it stays inside the project's
    // folder, whatever separators, "..", or absolute path the file holds.
    exportPath = soundfilenames::fileComponent (name, "Sound");
    // Clamped to the largest int, so a large stored value does not wrap when cast.
    sampleFadeOutMs = static_cast<int> (std::min<unsigned> (project["sampleFadeOutMs"].GetUint(), std::numeric_limits<int>::max()));
    setSeparationDb (static_cast<float> (project["separationDb"].GetDouble()));
    updateInfo();

    const auto& audioFiles = project["audioFiles"];
    // Layout 2 means one array of files per track.
    individualWavs = kitdocument::audioFilesLayout (audioFiles) == 2;
    // Cuts are read once and shared by every track.
    const auto cuts = readCuts (project);
    const auto numTracks = audioFiles.Size();

    for (rapidjson::SizeType k = 0; k < numTracks; ++k)
    {
        checkCancelled();
        const auto& entry = audioFiles[k];

        if (individualWavs)
        {
            juce::Array<juce::URL> files;

            for (const auto& stored : entry.GetArray())
                files.add (urlFor (stored, projectFolder));

            // Per-track files get no cuts here; their flags are copied after all tracks exist.
            addTrack (files, TrackImportMode::individualWavs, {});
        }
        else
        {
            // A long file is split at the stored cuts as its track is added.
            addTrack ({ urlFor (entry, projectFolder) }, TrackImportMode::longWav, cuts);
        }

        // progress holds the fraction of tracks loaded, while the callback gets it scaled into 0
        // to 0.9. Example: the second of four tracks sets progress to 0.5 and reports 0.45.
        progress = static_cast<double> (k + 1) / static_cast<double> (numTracks);
        report (0.9 * progress);
    }

    checkCancelled();

    // Only the per-file layout needs the flags copied and the groups rebuilt; long-file tracks
    // took the cuts when they were added.
    if (individualWavs && ! cuts.empty())
    {
        for (const auto& track : *tracks)
            for (const auto& cut : cuts)
                track->copyCutFlags (cut);

        calculateAlternativeSamples (false);
    }

    if (const auto* names = findMember (project, "trackNames"))
    {
        // Names beyond the loaded tracks are ignored; tracks beyond the names keep theirs.
        for (std::size_t k = 0; k < tracks->size() && k < names->Size(); ++k)
            (*tracks)[k]->name = (*names)[static_cast<rapidjson::SizeType> (k)].GetString();

        updateTracksLoad();
    }

    if (const auto* inputs = findMember (project, "mixerInputs"))
        for (std::size_t k = 0; k < tracks->size() && k < inputs->Size(); ++k)
            (*tracks)[k]->mixerInput = (*inputs)[static_cast<rapidjson::SizeType> (k)].GetString();

    if (const auto* gains = findMember (project, "pregains"))
        for (std::size_t k = 0; k < tracks->size() && k < gains->Size(); ++k)
            (*tracks)[k]->pregain = (*gains)[static_cast<rapidjson::SizeType> (k)].GetDouble();

    // Ranges of the old peak-normalised grouping do not fit the groups it now makes.
    if (grouping != "peakNormalizedRms" && ! ranges.empty())
    {
        // Ranges are kept only when the project stores some, so an empty list leaves the ranges
        // cleared by clear().
        alternativeSampleDbRanges = std::move (ranges);
        updateSamplesStats();
    }

    // Snapshot of the loaded state, so hasUnsavedChanges reports nothing right after a load.
    savedProjectText = toJson();
    report (1.0);
}
