/*
 * Classifies a sound project's "audioFiles" array as empty, long-WAV or individual-WAV by its
 * first entry, then checks every entry against that layout.
 */
#include "app/AudioFilesLayout.h"

#include <stdexcept>

namespace kitdocument
{
    int audioFilesLayout (const rapidjson::Value& audioFiles)
    {
        if (! audioFiles.IsArray())
            throw std::invalid_argument ("audioFiles must be an array");

        // An empty array returns 0 before any layout is chosen.
        if (audioFiles.Empty())
            return 0;

        // The first entry decides which layout every other entry must follow.
        if (audioFiles[0].IsArray())
        {
            for (const auto& track : audioFiles.GetArray())
            {
                if (! track.IsArray())
                    throw std::invalid_argument ("audioFiles cannot mix individual-WAV and long-WAV tracks");

                // For example, [["a.wav","b.wav"],["c.wav"]] gives 2, while [["a.wav"],[]] throws
                // here.
                if (track.Empty())
                    throw std::invalid_argument ("an individual-WAV track must contain at least one file");

                for (const auto& file : track.GetArray())
                    if (! file.IsString())
                        throw std::invalid_argument ("individual-WAV track entries must be filenames");
            }

            return 2;
        }

        for (const auto& track : audioFiles.GetArray())
        {
            // So ["a.wav", ["b.wav"]] throws here, and a number entry throws at the next check.
            if (track.IsArray())
                throw std::invalid_argument ("audioFiles cannot mix individual-WAV and long-WAV tracks");

            if (! track.IsString())
                throw std::invalid_argument ("long-WAV track entries must be filenames");
        }

        return 1;
    }
} // namespace kitdocument
