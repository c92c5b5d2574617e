// DrumImporter: adding, removing and describing tracks.

#include "sound/DrumImporter.h"

#include "app/MixerInputs.h"
#include "app/Utf8Paths.h"
#include "sound/AudioFileReading.h"

#include <fmt/format.h>
#include <new>
#include <stdexcept>

bool DrumImporter::addTrack (const juce::Array<juce::URL>& trackFiles, TrackImportMode mode, const std::vector<Track::Chop>& cuts)
{
    if (trackFiles.isEmpty())
        throw std::invalid_argument ("A track must contain at least one WAV file");

    if (mode == TrackImportMode::longWav && trackFiles.size() > 1)
        throw std::invalid_argument ("A long-WAV track must contain exactly one WAV file");

    const bool individual = mode == TrackImportMode::individualWavs;

    if (tracks->empty())
        individualWavs = individual;
    else if (individual != individualWavs)
        throw std::invalid_argument ("Individual-WAV and long-WAV tracks cannot be mixed in the same sound");

    if (individualWavs && ! tracks->empty()
        && static_cast<std::size_t> (trackFiles.size()) != tracks->front()->chops->size())
        throw std::runtime_error ("This track must have the same number of wavs as the previous one");

    auto track = std::make_shared<Track>();

    if (individualWavs)
        track->loadTrackFiles (trackFiles);
    else
        track->loadLongWav (trackFiles.getReference (0));

    // Every hit of a sound is cut, compared and exported at one rate: a track at another
    // rate would be mixed into layers that play at the wrong pitch and length.
    if (! tracks->empty() && track->sampleRate != sampleRate)
        throw std::runtime_error (fmt::format ("{} is recorded at {} Hz, but the sound's other tracks are at {} Hz: all tracks of a sound must have the same sample rate",
                                               track->files.getReference (0).getLocalFile().getFileName().toStdString(),
                                               track->sampleRate,
                                               sampleRate));

    // A long recording joins a sound that is already cut at the sound's cuts, as every
    // other track holds them: a track without them leaves the hits' layers unmatched.
    std::vector<Track::Chop> soundCuts;

    if (cuts.empty() && ! individualWavs && ! tracks->empty())
        for (const auto& [position, chop] : *tracks->front()->chops)
            soundCuts.push_back (*chop);

    for (const auto& cut : cuts.empty() ? soundCuts : cuts)
    {
        if (individualWavs)
        {
            track->copyCutFlags (cut);
        }
        else
        {
            auto chop = std::make_shared<Track::Chop> (cut);
            chop->rmsCache.reset();
            chop->scanCache.reset();
            (*track->chops)[cut.start] = std::move (chop);
        }
    }

    // A track is laid as long as the sound's longest, and that length on each of its own
    // channels must fit a track too: a short file of many channels beside a long one.
    const auto soundLength = std::max (longestTrackLength, track->totalLength);
    const auto trackName = track->files.getReference (0).getLocalFile().getFileName();

    if (static_cast<juce::int64> (soundLength) * track->buffer->getNumChannels() > audiofiles::mostSamplesPerTrack)
        throw std::runtime_error (audiofiles::tooLongToLoad (trackName));

    try
    {
        track->buffer->setSize (track->buffer->getNumChannels(), soundLength, true, true, false);
    }
    catch (const std::bad_alloc&)
    {
        throw std::runtime_error (fmt::format ("There is not enough memory to load {}", trackName.toStdString()));
    }

    longestTrackLength = soundLength;

    if (longestTrackLength != track->totalLength)
        track->clearRmsCache();

    track->delegate = this;
    sampleRate = track->sampleRate;
    tracks->push_back (track);
    trackSourceNames.push_back (kalvor::studio::pathFromUtf8 (track->name));

    rebuildAllChops();

    if (individualWavs)
        equaliseChopSlots();

    calculateAlternativeSamples (false);
    updateTracksLoad();
    updateInfo();
    return individualWavs;
}

void DrumImporter::removeTrack (int index)
{
    if (index < 0 || static_cast<std::size_t> (index) >= tracks->size())
        return;

    const auto position = static_cast<std::size_t> (index);

    // A removed track may live on in a view; it must not call back into this importer.
    (*tracks)[position]->delegate = nullptr;
    tracks->erase (tracks->begin() + index);

    if (position < trackSourceNames.size())
        trackSourceNames.erase (trackSourceNames.begin() + index);

    longestTrackLength = 0;

    for (const auto& track : *tracks)
        longestTrackLength = std::max (longestTrackLength, track->totalLength);

    if (tracks->empty())
    {
        fatSamples = std::make_shared<FatSampleList>();
        stats = std::make_shared<StatList>();
        layerMaxDb.clear();
        longestTrackLength = 0;
        updateSamplesStats();
        updateFatSamples();
    }
    else
    {
        calculateAlternativeSamples (false);
    }

    updateTracksLoad();
    updateInfo();
}

void DrumImporter::setTrackMetadata (int index, std::string trackName, std::string input)
{
    if (index < 0 || static_cast<std::size_t> (index) >= tracks->size())
        throw std::out_of_range ("Track metadata index is out of range");

    if (trackName.empty())
        throw std::invalid_argument ("Track name must not be empty");

    if (! input.empty() && mixerInputNumber (input) == 0)
        throw std::invalid_argument ("Mixer input is not a known Kalvor input");

    auto& track = *(*tracks)[static_cast<std::size_t> (index)];
    track.name = std::move (trackName);
    track.mixerInput = std::move (input);
    updateTracksLoad();
}

void DrumImporter::equaliseChopSlots()
{
    if (tracks->empty())
        return;

    const auto numSlots = tracks->front()->chops->size();
    std::vector<int> slots (numSlots, 0);

    for (const auto& track : *tracks)
    {
        const auto& chops = *track->chops;
        std::size_t i = 0;

        for (auto it = chops.begin(); it != chops.end() && i < numSlots; ++it, ++i)
        {
            const auto next = std::next (it);
            const auto span = next != chops.end() ? next->second->start - it->second->start
                                                  : it->second->end - it->second->start;
            slots[i] = std::max (slots[i], span);
        }
    }

    for (const auto& track : *tracks)
        track->alignChops (slots);
}
