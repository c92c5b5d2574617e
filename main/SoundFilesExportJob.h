#pragma once

#include "app/CancellationToken.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kalvor::studio
{
    /** The body of a selection export: every sound project rendered into its own
        ".sound-zip" archive, named after the sound, in one target folder. A sound that
        fails is listed and the others are still exported.

        Made on the message thread; run() runs on the job's own thread and touches nothing
        but the shared progress value and itself.
    */
    class SoundFilesExportJob
    {
    public:
        struct Outcome
        {
            std::string summary;
            bool success = false;
        };

        SoundFilesExportJob (std::vector<std::filesystem::path> soundFiles, std::filesystem::path targetFolder);

        /** Exports every sound; stops before the next sound once the token is cancelled.
            `progress` receives the job's fraction (-1 while a step cannot tell);
            `showStatus` receives each sound's progress text and must hand it on to the
            message thread itself. Never throws. */
        Outcome run (const CancellationToken& token, std::atomic<double>& progress, const std::function<void (const std::string&)>& showStatus) const;

    private:
        long long exportSound (std::size_t index, const CancellationToken& token, std::atomic<double>& progress) const;

        std::vector<std::filesystem::path> soundFiles;
        std::filesystem::path targetFolder;
    };
} // namespace kalvor::studio
