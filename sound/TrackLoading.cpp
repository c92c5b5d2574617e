// Reading a track's audio: individual hit files laid end to end, or one long recording.

#include "sound/Track.h"

#include "app/Logging.h"
#include "app/Utf8Text.h"
#include "app/platform/PlatformFiles.h"
#include "sound/AudioFileReading.h"
#include "sound/FileNameOrder.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

namespace
{
    std::string describeRate (double sampleRate)
    {
        return fmt::format ("{} Hz", sampleRate);
    }
} // namespace

void Track::loadTrackFiles (juce::Array<juce::URL> trackFiles)
{
    if (trackFiles.isEmpty())
        return;

    if (trackFiles.size() > 1)
        std::sort (trackFiles.begin(), trackFiles.end(), [] (const juce::URL& a, const juce::URL& b)
                   { return naturalCompare (a, b) < 0; });

    files = trackFiles;

    std::vector<FileNameParts> nameParts (static_cast<std::size_t> (files.size()));

    for (int i = 0; i + 1 < files.size(); ++i)
    {
        auto [first, second] = fileNameDifference (files.getReference (i), files.getReference (i + 1));
        nameParts[static_cast<std::size_t> (i)] = std::move (first);
        nameParts[static_cast<std::size_t> (i) + 1] = std::move (second);
    }

    studiolog::debug ("loading audio files:");

    // Each file is read whole into a buffer shaped like the track's (the first file's
    // channels) before the track's buffer is made: a compressed file's length is known
    // only once it is decoded, whatever its header claims.
    std::vector<juce::AudioBuffer<float>> audio;
    double firstRate = 0.0;
    int channels = 0;
    juce::int64 total = 0;

    for (const auto& url : files)
    {
        const auto file = url.getLocalFile();
        const auto opened = audiofiles::OpenedAudioFile::open (file, formatManager);

        if (opened == nullptr)
            throw std::runtime_error (fmt::format ("Can't find: {}", file.getFileName().toStdString()));

        const auto& reader = opened->getReader();

        // Hits of one sound are cut, compared and exported at one rate; a file at
        // another rate would play at the wrong pitch and length.
        if (! audio.empty() && reader.sampleRate != firstRate)
            throw std::runtime_error (fmt::format ("{} is recorded at {}, but {} is at {}: all files of a sound must have the same sample rate",
                                                   file.getFileName().toStdString(),
                                                   describeRate (reader.sampleRate),
                                                   files.getReference (0).getLocalFile().getFileName().toStdString(),
                                                   describeRate (firstRate)));

        if (audio.empty())
        {
            firstRate = reader.sampleRate;
            channels = static_cast<int> (reader.numChannels);
        }

        // The files share the track's bound: each may take what the ones before it left.
        audio.push_back (opened->readAll (channels, audiofiles::mostSamplesPerTrack - total * channels));
        total += audio.back().getNumSamples();
    }

    std::shared_ptr<juce::AudioBuffer<float>> joined;

    try
    {
        joined = std::make_shared<juce::AudioBuffer<float>> (channels, static_cast<int> (total));
    }
    catch (const std::bad_alloc&)
    {
        throw std::runtime_error ("There is not enough memory to load these files into one track");
    }

    totalLength = static_cast<int> (total);
    sampleRate = firstRate;
    chops->clear();
    buffer = std::move (joined);

    int offset = 0;

    for (std::size_t i = 0; i < audio.size(); ++i)
    {
        const auto length = audio[i].getNumSamples();

        for (int channel = 0; channel < channels; ++channel)
            buffer->copyFrom (channel, offset, audio[i], channel, 0, length);

        audio[i] = {};

        auto chop = std::make_shared<Chop>();
        chop->start = offset;
        chop->end = offset + length;
        chop->length = length;
        chop->active = true;
        chop->namePrefix = nameParts[i].prefix;
        chop->nameNumber = nameParts[i].number;
        chop->level = -100.0;
        chop->rrShift = 0;
        chop->fileName = files.getReference (static_cast<int> (i)).getLocalFile().getFileName().toStdString();
        (*chops)[offset] = std::move (chop);
        offset += length;
    }

    name = chops->begin()->second->namePrefix;

    // Files that no number tells apart keep their whole names as prefixes; the track is
    // named after the sound, not after the file's format.
    if (const auto extension = files.getReference (0).getLocalFile().getFileExtension().toStdString();
        ! extension.empty() && name.size() > extension.size() && name.ends_with (extension))
        name.erase (name.size() - extension.size());

    if (name.empty() && files.size() == 1)
        name = files.getReference (0).getLocalFile().getFileNameWithoutExtension().toStdString();

    individualWavs = true;
}

void Track::loadLongWav (const juce::URL& url)
{
    const auto file = url.getLocalFile();
    name = file.getFileNameWithoutExtension().toStdString();

    const auto path = file.getFullPathName().toStdString();

    if (path.empty() || ! kalvor::studio::platform::entryExists (kalvor::studio::pathOf (file)))
        throw std::runtime_error (fmt::format ("{} does not exist", path));

    files.add (url);

    const auto opened = audiofiles::OpenedAudioFile::open (file, formatManager);

    if (opened == nullptr)
        throw std::runtime_error (audiofiles::cannotRead (file.getFileName()));

    const auto channels = static_cast<int> (opened->getReader().numChannels);
    buffer = std::make_shared<juce::AudioBuffer<float>> (opened->readAll (channels));
    totalLength = buffer->getNumSamples();
    sampleRate = opened->getReader().sampleRate;
    clearRmsCache();
    individualWavs = false;
}
