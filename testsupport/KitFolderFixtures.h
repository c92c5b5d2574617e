#pragma once

// Kit folders on disk for tests: real WAV and PNG files written through JUCE's formats,
// sound projects in both "audioFiles" layouts, and a kit folder that links them.

#include <filesystem>
#include <string>
#include <vector>

namespace kalvor::testsupport
{
    /** A mono 16-bit, 44.1 kHz WAV file of a decaying 220 Hz tone, written through JUCE's
        WAV format, creating parent folders. */
    void writeTestWav (const std::filesystem::path& file, int lengthInSamples = 2205);

    /** A square PNG picture with an alpha channel, written through JUCE's PNG format,
        creating parent folders. */
    void writeTestPng (const std::filesystem::path& file, int size = 16);

    /** A sound project text with the given "audioFiles" JSON value. It carries other
        members (name, mixer inputs, gains, cuts) and is laid out compactly on purpose, so
        that a rewrite shows whether members keep their values and places. */
    std::string soundProjectText (const std::string& name, const std::string& audioFilesJson);

    /** The example kit folder <parent>/<name>, not a draft:
        - <name>.k-studio-kit: "picture" images/custom/kit.png; instrument "Snare" with
          "imagePath" images/custom/snare.png and the sound sounds/Snare/Snare.k-studio;
          instrument "Hats" with no picture and the sound sounds/Hats/Hats.k-studio;
        - sounds/Snare/Snare.k-studio, long-WAV: ["1.wav", "2.wav"], both WAVs beside it;
        - sounds/Hats/Hats.k-studio, individual-WAV: [["hits/a.wav", "hits/b.wav"], ["hits/c.wav"]];
        - the two PNG pictures. */
    struct ExampleKitFolder
    {
        std::filesystem::path folder;
        std::filesystem::path kitFile;
    };

    ExampleKitFolder writeExampleKitFolder (const std::filesystem::path& parent, const std::string& name = "Drums");

    /** A kit folder <parent>/<name> whose kit file <name>.k-studio-kit holds the given text,
        byte for byte, after every ' became ". Beside it, for every relative path the kit
        names, a real file: a sound project named after its file (one long-WAV track with
        its WAV) at each articulation's "soundPath", and a PNG picture (24 pixels) at each
        instrument's "imagePath" and at the kit's "picture". Files that exist already are
        kept, so kits can share sounds. */
    ExampleKitFolder writeKitFolder (const std::filesystem::path& parent, const std::string& name, std::string kitText);

    /** Every regular file below the folder, as sorted relative paths with "/" separators;
        links are not followed. */
    std::vector<std::string> filesUnder (const std::filesystem::path& folder);

    /** The names of the entries directly in the folder (files, folders, links), sorted. */
    std::vector<std::string> entryNames (const std::filesystem::path& folder);
} // namespace kalvor::testsupport
