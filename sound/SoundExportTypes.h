#pragma once

#include <array>
#include <string_view>

/** The sample formats a sound can be exported in, as the project's "fileExportType"
    names them: 24-bit WAV, 16-bit FLAC and 24-bit FLAC. */
inline constexpr std::array<std::string_view, 3> soundExportTypes { "wav24bit", "flac16bit", "flac24bit" };
