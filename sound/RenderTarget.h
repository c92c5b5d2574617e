#pragma once

#include <filesystem>
#include <juce_audio_basics/juce_audio_basics.h>

/** Where an export's layer files go and at which rate, with the writers of the three
    export formats. The writers may run on several threads at once once the folder exists. */
struct RenderTarget
{
    /** Sample rate of the files: the sound's. */
    double sampleRate = 0.0;
    /** The export folder joined with the sound's render folder name. */
    std::filesystem::path folder;

    /** Creates `folder` when it is missing, saying so in the log. */
    void prepareFolder() const;

    /** Writes the first `numSamples` samples of the buffer as a 24-bit WAV file named
        `fileName` with its extension made ".wav", replacing an existing file. */
    void writeWav (const juce::AudioBuffer<float>& buffer, int numSamples, const std::filesystem::path& fileName) const;

    /** As writeWav, as a FLAC file of 16 or 24 bits with the extension ".flac". */
    void writeFlac (const juce::AudioBuffer<float>& buffer, int numSamples, const std::filesystem::path& fileName, int bitsPerSample) const;
};
