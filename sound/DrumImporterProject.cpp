// DrumImporter: the sound project text.

#include "sound/DrumImporter.h"

#include "sound/LayoutJsonDocument.h"

#include <stdexcept>

namespace
{
    /** An audio file's path as the project stores it: relative to the project's folder
    (absolute when the sound has no folder yet or the file is on another drive). */
    std::string projectPathOf (const juce::URL& url, const std::filesystem::path& projectFolder)
    {
        const auto file = url.getLocalFile();

        if (projectFolder.empty())
            return file.getFullPathName().toStdString();

        return file.getRelativePathFrom (juce::File (juce::String (projectFolder.string()))).toStdString();
    }

    rapidjson::Value stringValue (const std::string& text, rapidjson::Document::AllocatorType& allocator)
    {
        return rapidjson::Value (text, allocator);
    }
} // namespace

std::string DrumImporter::toJson() const
{
    if (! tracks->empty() && sampleRate < 1.0)
        throw std::runtime_error ("sample rate hasn't been set!");

    LayoutJsonDocument project (*projectDocument);
    auto& allocator = project.allocator();

    project.set ("name", name);

    rapidjson::Value audioFiles (rapidjson::kArrayType);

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
    project.set ("sampleFadeOutMs", static_cast<unsigned int> (std::max (0, sampleFadeOutMs)));
    project.set ("separationDb", separationDb);
    project.set ("maxRoundRobins", maxRoundRobins);
    project.set ("roundRobinGrouping", roundRobinGrouping == 1 ? "rms" : "peak");
    project.set ("rmsWindowMs", rmsWindowMs);

    if (! alternativeSampleDbRanges.empty())
    {
        rapidjson::Value ranges (rapidjson::kArrayType);

        for (const auto& [minDb, maxDb] : alternativeSampleDbRanges)
        {
            rapidjson::Value range (rapidjson::kObjectType);
            range.AddMember ("min", static_cast<double> (minDb), allocator);
            range.AddMember ("max", static_cast<double> (maxDb), allocator);
            ranges.PushBack (range, allocator);
        }

        project.set ("alternativeSampleDbRanges", std::move (ranges), { false, true });
    }
    else
    {
        project.remove ("alternativeSampleDbRanges");
    }

    rapidjson::Value cuts (rapidjson::kArrayType);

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
