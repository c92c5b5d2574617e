#pragma once

#include <rapidjson/document.h>

namespace kitdocument
{
    /** The layout of a sound project's "audioFiles" value: 0 for an empty array, 1 when
        every entry is a file name (long-WAV tracks, one file per track), 2 when every entry
        is a non-empty array of file names (individual-WAV tracks, one file per hit).
        Changes nothing; throws std::invalid_argument naming the first problem. */
    int audioFilesLayout (const rapidjson::Value& audioFiles);
} // namespace kitdocument
