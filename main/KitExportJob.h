#pragma once

#include "app/CancellationToken.h"
#include "kit/KitInstrumentExport.h"
#include "kit/transfer/KitNetworkTransfer.h"
#include "main/KitExportFiles.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kalvor::studio
{
    /** The body of a kit export: renders the device files of every sound into a kit folder
        inside a temporary export root, writes the kit-level files and then either packs the
        kit folder into a ".kit-zip" archive or, given a connected transfer client, uploads
        it to the module. The export root is removed whatever the outcome.

        Made on the message thread with everything it needs copied in; run() then runs on
        the job's own thread and touches nothing but the shared progress value and itself.
    */
    class KitExportJob
    {
    public:
        /** What to export, and where to. */
        struct Request
        {
            /** The distinct sound projects to render, in order of first use. */
            std::vector<std::filesystem::path> soundFiles;
            /** The kit picture; empty for none. */
            std::filesystem::path picture;
            /** The archive to write; empty for a send. */
            std::filesystem::path destination;
            /** The kit folder's name and the module's kit name. */
            std::string exportName;
            /** The "name" of the preset list. */
            std::string displayName;
            /** An existing archive may be replaced. */
            bool overwrite = false;
            std::vector<KitInstrumentExport> instruments;
            /** The connected client for a send; null for an archive. */
            std::shared_ptr<KitNetworkTransfer> transfer;
        };

        /** What the job hands back to the message thread. */
        struct Outcome
        {
            std::string summary;
            std::shared_ptr<KitNetworkTransfer> transfer;
            std::filesystem::path destination;
            bool selection = false;
            bool hasReloadWarning = false;
            /** Stopped by its cancel flag before it completed. */
            bool cancelled = false;
            /** Every sound exported and the archive written or the kit received. */
            bool success = false;
        };

        /** `cleanMixText` becomes "default.mix.json"; the kit folder is made inside `exportRoot`. */
        KitExportJob (Request request, std::string cleanMixText, std::filesystem::path exportRoot);

        /** Runs the export on the calling thread, once. `progress` receives the job's
            fraction; `showStatus` receives each new progress text ("exporting sound 1/3:
            Snare ... ", "compressing kit ... ", ...) and must hand it on to the message
            thread itself. Never throws. */
        Outcome run (const CancellationToken& token, std::atomic<double>& progress, const std::function<void (const std::string&)>& showStatus);

        const std::filesystem::path& getExportRoot() const noexcept { return exportRoot; }
        const std::filesystem::path& getKitFolder() const noexcept { return kitFolder; }

        /** The outcome line of a send under the summary's first line. */
        static std::string sendOutcomeLine (bool completed, bool selection);

        /** The title of a send's result box. */
        static std::string sendResultTitle (const Outcome& outcome);

    private:
        void renderSounds (const CancellationToken& token, const std::function<void (const std::string&)>& showStatus);
        void renderSound (std::size_t index, const CancellationToken& token);
        void writeKitFiles();
        void deliver (const CancellationToken& token);
        void storeProgress (double value) { progress->store (value); }

        std::atomic<double>* progress = nullptr;

        Request request;
        std::string cleanMixText;
        std::filesystem::path exportRoot;
        std::filesystem::path kitFolder;

        /** The share of the progress given to rendering the sounds. */
        double renderShare;

        int exportedSounds = 0;
        long long producedSamples = 0;
        std::vector<ExportedSoundEntry> entries;
        ExportedSoundNames exportedSoundNames;
        std::vector<std::string> problems;
        bool completed = false;
    };
} // namespace kalvor::studio
