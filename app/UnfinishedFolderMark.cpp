/*
 * Marks a folder as unfinished by a marker file whose EntryLock this object holds: the constructor
 * creates and locks it, adopt locks one already there, finish removes it before letting go, and
 * removeFolder hands the held lock to temporaries::removeMarkedFolder.
 */
#include "app/UnfinishedFolderMark.h"

#include "app/Temporaries.h"
#include "app/Utf8Paths.h"
#include "app/platform/PlatformFiles.h"

#include <stdexcept>

namespace kalvor::studio
{
    UnfinishedFolderMark::UnfinishedFolderMark (const std::filesystem::path& folder)
        : marker (folder / temporaries::unfinishedFolderMarkerName)
    {
        if (! lock.createFileAndLock (marker))
            throw std::runtime_error ("Could not mark an unfinished folder: " + kalvor::studio::utf8Of (folder));
    }

    UnfinishedFolderMark UnfinishedFolderMark::adopt (const std::filesystem::path& folder)
    {
        UnfinishedFolderMark mark;
        mark.marker = folder / temporaries::unfinishedFolderMarkerName;

        // Fails when the marker is missing or another holder has it.
        if (! mark.lock.tryLock (mark.marker))
            throw std::runtime_error ("Could not mark an unfinished folder: " + kalvor::studio::utf8Of (folder));

        return mark;
    }

    bool UnfinishedFolderMark::finish() noexcept
    {
        if (! lock.isHeld())
            return false;

        // The lock goes only after the marker: nobody may take it for a leftover meanwhile.
        std::error_code error;
        if (! std::filesystem::remove (marker, error))
            return false;

        // The removal is stored on disk before the lock goes.
        platform::syncFolder (marker.parent_path());
        lock.release();
        return true;
    }

    bool UnfinishedFolderMark::removeFolder() noexcept
    {
        // An unheld mark removes nothing.
        return lock.isHeld() && temporaries::removeMarkedFolder (marker.parent_path(), lock);
    }
} // namespace kalvor::studio
