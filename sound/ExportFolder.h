#pragma once

#include "app/platform/EntryLock.h"

#include <filesystem>

/** The folder a sound export writes into. A folder the export created for itself (the
    private temporary folder of an archive export) is removed with everything in it when
    the object goes, also when the export failed; a folder it was given is left alone.
    While it owns its folder it holds the folder's EntryLock, so that a later export does
    not take it for the leftover of a killed one. */
class ExportFolder
{
public:
    ExportFolder (std::filesystem::path folder, bool owned);
    ~ExportFolder();

    ExportFolder (ExportFolder&& other) noexcept;
    ExportFolder& operator= (ExportFolder&& other) noexcept;
    ExportFolder (const ExportFolder&) = delete;
    ExportFolder& operator= (const ExportFolder&) = delete;

    /** The folder. */
    std::filesystem::path path;
    /** True when the folder was created for this export and goes with it. */
    bool ownsFolder = false;

private:
    void removeOwnedFolder() noexcept;

    kalvor::studio::platform::EntryLock lock;
};
