#pragma once

#include "sound/FatSample.h"
#include "sound/RenderTarget.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/** Writes one layer file per track into the target's folder: track i's layer of every
    active sample, one after the other in list order, as 24-bit WAV ("wav24bit"), 16-bit
    FLAC ("flac16bit") or 24-bit FLAC ("flac24bit"). Returns each file's peak level in dB
    (-100 for silence). `progress` goes from 0 to 1 and `onProgress` (may be empty) hears
    of each step; both are only touched on the calling thread.

    The tracks are assembled and encoded in parallel, one track per worker, each track's
    buffer released once its file is written. Throws std::runtime_error
    "fileExportType not recognised" for another type, and the writers' failures.
*/
std::vector<float> renderLayerFiles (const RenderTarget& target,
                                     const std::vector<std::shared_ptr<FatSample>>& samples,
                                     const std::vector<std::filesystem::path>& layerFileNames,
                                     const std::string& exportType,
                                     double& progress,
                                     const std::function<void (double)>& onProgress);
