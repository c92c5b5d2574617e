/*
 * Writes kit folders and their media for tests, and lists folders back. openOutput prepares every
 * binary file, and writeTestWav and writeTestPng render their content through JUCE into that
 * stream. soundProjectText gives the sound project JSON that both kit writers store.
 * writeExampleKitFolder lays out one fixed kit, while writeKitFolder reads the kit text it is
 * given and fills in whichever referenced files are missing. filesUnder and entryNames return
 * sorted names, so tests can compare them directly.
 */
#include "testsupport/KitFolderFixtures.h"

#include "app/Utf8Text.h"
#include "app/platform/FolderWalk.h"
#include "testsupport/TestFolder.h"

#include <algorithm>
#include <cmath>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>
#include <optional>
#include <rapidjson/document.h>
#include <stdexcept>

namespace kalvor::testsupport
{
    namespace
    {
        std::unique_ptr<juce::FileOutputStream> openOutput (const std::filesystem::path& file)
        {
            // The old file is removed first because juce::FileOutputStream appends to a file that
            // exists, so a rewrite would otherwise leave the earlier bytes in front.
            std::filesystem::create_directories (file.parent_path());
            std::filesystem::remove (file);

            auto stream = std::make_unique<juce::FileOutputStream> (kalvor::studio::fileOf (file));
            if (! stream->openedOk())
                throw std::runtime_error ("cannot write test file " + kalvor::studio::utf8Of (file));

            return stream;
        }
    } // namespace

    void writeTestWav (const std::filesystem::path& file, int lengthInSamples)
    {
        constexpr double sampleRate = 44100.0;

        juce::AudioBuffer<float> samples (1, lengthInSamples);
        for (int i = 0; i < lengthInSamples; ++i)
        {
            const double t = i / sampleRate;
            // A 220 Hz sine with a 0.8 peak, decaying by exp(-30 t): at the default 2205 samples
            // (0.05 s) the envelope has fallen to about 0.18.
            samples.setSample (0, i, static_cast<float> (0.8 * std::exp (-t * 30.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)));
        }

        auto stream = openOutput (file);
        juce::WavAudioFormat format;
        // Mono, 16 bits, no metadata. If JUCE cannot create the writer it does not take the
        // stream, so the unique_ptr still frees it when the exception leaves.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, 1, 16, {}, 0));
        if (writer == nullptr)
            throw std::runtime_error ("cannot create a WAV writer for " + kalvor::studio::utf8Of (file));

        // Released only after the writer exists. The writer's destructor, at the end of this
        // function or when a throw leaves it, finishes the file and deletes the stream.
        stream.release(); // the writer owns the stream now
        if (! writer->writeFromAudioSampleBuffer (samples, 0, lengthInSamples))
            throw std::runtime_error ("cannot write test WAV " + kalvor::studio::utf8Of (file));
    }

    void writeTestPng (const std::filesystem::path& file, int size)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        {
            // The Graphics context lives in its own scope so that it is gone before the image is
            // encoded.
            juce::Graphics g (image);
            g.setColour (juce::Colour (0xff3388ff));
            // Leaves a one-pixel margin on each side: size 16 gives a 14-pixel circle from 1 to 15
            // on a transparent background, since the image was created cleared.
            g.fillEllipse (1.0f, 1.0f, static_cast<float> (size - 2), static_cast<float> (size - 2));
        }

        auto stream = openOutput (file);
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, *stream))
            throw std::runtime_error ("cannot write test PNG " + kalvor::studio::utf8Of (file));
    }

    std::string soundProjectText (const std::string& name, const std::string& audioFilesJson)
    {
        // Both arguments are pasted in unescaped, so name must need no JSON escaping and
        // audioFilesJson must itself be a JSON value.
        return "{\"name\": \"" + name + "\", \"sampleRate\": 44100,\n"
                                        "  \"audioFiles\": "
               + audioFilesJson + ",\n"
                                  "  \"mixerInputs\": [\"Snare\", \"\"], \"pregains\": [1.0, 0.5],\n"
                                  "  \"cuts\": [{\"cut\": 120, \"active\": true}], \"fileExportType\": \"wav24bit\"}\n";
    }

    ExampleKitFolder writeExampleKitFolder (const std::filesystem::path& parent, const std::string& name)
    {
        const auto folder = parent / name;
        const auto kitFile = folder / (name + ".k-studio-kit");

        writeFile (kitFile,
                   "{\n"
                   "    \"name\": \""
                       + name + "\",\n"
                                "    \"picture\": \"images/custom/kit.png\",\n"
                                "    \"instruments\": [\n"
                                "        {\n"
                                "            \"name\": \"Snare\",\n"
                                "            \"studioId\": \"6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f\",\n"
                                "            \"image\": \"custom\",\n"
                                "            \"imagePath\": \"images/custom/snare.png\",\n"
                                "            \"articulations\": [\n"
                                "                { \"soundPath\": \"sounds/Snare/Snare.k-studio\", \"mapping\": \"snare\", \"color\": \"ff3388ff\" }\n"
                                "            ]\n"
                                "        },\n"
                                "        {\n"
                                "            \"name\": \"Hats\",\n"
                                "            \"articulations\": [\n"
                                "                { \"soundPath\": \"sounds/Hats/Hats.k-studio\", \"mapping\": \"hihat closed\" }\n"
                                "            ]\n"
                                "        }\n"
                                "    ]\n"
                                "}");

        // Snare uses the flat list of file names, and its two WAVs differ in length.
        writeFile (folder / "sounds/Snare/Snare.k-studio", soundProjectText ("Snare", "[\"1.wav\", \"2.wav\"]"));
        writeTestWav (folder / "sounds/Snare/1.wav", 3000);
        writeTestWav (folder / "sounds/Snare/2.wav", 1500);

        // Hats uses the nested list, with paths relative to the project file, so its WAVs land
        // under sounds/Hats/hits.
        writeFile (folder / "sounds/Hats/Hats.k-studio", soundProjectText ("Hats", "[[\"hits/a.wav\", \"hits/b.wav\"], [\"hits/c.wav\"]]"));
        writeTestWav (folder / "sounds/Hats/hits/a.wav", 1000);
        writeTestWav (folder / "sounds/Hats/hits/b.wav", 1100);
        writeTestWav (folder / "sounds/Hats/hits/c.wav", 1200);

        writeTestPng (folder / "images/custom/kit.png", 32);
        writeTestPng (folder / "images/custom/snare.png", 24);

        return { folder, kitFile };
    }

    ExampleKitFolder writeKitFolder (const std::filesystem::path& parent, const std::string& name, std::string kitText)
    {
        // Lets tests write JSON with single quotes inside C++ literals; every ' turns into ",
        // apostrophes in names included.
        std::replace (kitText.begin(), kitText.end(), '\'', '"');

        const auto folder = parent / name;
        const auto kitFile = folder / (name + ".k-studio-kit");
        // The kit file is written before the text is parsed, so it is on disk even when the throw
        // below reports invalid JSON.
        writeFile (kitFile, kitText);

        rapidjson::Document kit;
        kit.Parse (kitText.c_str(), kitText.size());
        if (kit.HasParseError() || ! kit.IsObject())
            throw std::runtime_error ("the test kit text is not a JSON object");

        const auto relativeText = [] (const rapidjson::Value& object, const char* key) -> std::optional<std::filesystem::path>
        {
            // Yields a path only for a non-empty, relative string member. A non-object value, a
            // missing or non-string member, or an absolute path gives nothing, so such entries get
            // no file.
            if (! object.IsObject() || ! object.HasMember (key) || ! object[key].IsString())
                return std::nullopt;

            const std::filesystem::path path (std::string (object[key].GetString(), object[key].GetStringLength()));
            if (path.empty() || path.is_absolute())
                return std::nullopt;

            return path;
        };

        const auto writePicture = [&] (const std::filesystem::path& relative)
        {
            // A file already present is kept, so a path named twice, or by a kit written earlier
            // into the same folder, is written once.
            if (! std::filesystem::exists (folder / relative))
                writeTestPng (folder / relative, 24);
        };

        if (const auto picture = relativeText (kit, "picture"))
            writePicture (*picture);

        if (kit.HasMember ("instruments") && kit["instruments"].IsArray())
        {
            for (const auto& instrument : kit["instruments"].GetArray())
            {
                if (const auto image = relativeText (instrument, "imagePath"))
                    writePicture (*image);

                // Checked after the picture: an object instrument without an articulations array
                // still gets its imagePath picture, and anything that is not an object is skipped.
                if (! instrument.IsObject() || ! instrument.HasMember ("articulations") || ! instrument["articulations"].IsArray())
                    continue;

                for (const auto& articulation : instrument["articulations"].GetArray())
                {
                    const auto sound = relativeText (articulation, "soundPath");
                    if (! sound.has_value() || std::filesystem::exists (folder / *sound))
                        continue;

                    const auto stem = kalvor::studio::utf8Of (sound->stem());
                    writeFile (folder / *sound, soundProjectText (stem, "[\"" + stem + ".wav\"]"));
                    // For "sounds/pad0-1.k-studio" the stem is pad0-1: the project lists
                    // "pad0-1.wav", and that WAV, of the default length, is written beside it.
                    writeTestWav (folder / sound->parent_path() / (stem + ".wav"));
                }
            }
        }

        return { folder, kitFile };
    }

    std::vector<std::string> filesUnder (const std::filesystem::path& folder)
    {
        std::vector<std::string> files;

        // The walk goes into every subfolder and keeps only entries of kind file, so links and
        // folders are left out. Each path is made relative to the folder, with "/" separators.
        studio::platform::walkFolder (folder, [&] (const studio::platform::WalkEntry& entry)
                                      {
                                          if (entry.kind == studio::platform::EntryKind::file)
                                              files.push_back (studio::genericUtf8Of (entry.path.lexically_relative (folder)));

                                          return studio::platform::WalkInto::yes; });

        std::sort (files.begin(), files.end());
        return files;
    }

    std::vector<std::string> entryNames (const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        // directory_iterator lists entries in no set order and throws when the folder cannot be
        // opened, so the names are sorted below.
        for (const auto& entry : std::filesystem::directory_iterator (folder))
            names.push_back (kalvor::studio::utf8Of (entry.path().filename()));

        std::sort (names.begin(), names.end());
        return names;
    }
} // namespace kalvor::testsupport
