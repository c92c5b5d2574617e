#pragma once

#include "app/platform/EntryLock.h"

#include <filesystem>

namespace kalvor::studio
{
    /** The mark of a folder that a writer fills in place, under its final name, rather than
        renaming it there when it is complete: a file in the folder
        (temporaries::unfinishedFolderMarkerName) whose EntryLock the writer holds while it
        works and which it removes once the folder is complete.

        A writer killed half-way leaves the marker behind with nobody holding it, which is
        how later writers (temporaries::removeUnheldUnfinishedFolders) tell its half-made
        folder from a finished one or one being filled right now, and how collections of a
        kit's files know to pass over it.
    */
    class UnfinishedFolderMark
    {
    public:
        UnfinishedFolderMark() = default;

        /** Marks the folder, which the writer has just made, as unfinished. Throws
            std::runtime_error "Could not mark an unfinished folder: " + path when the marker
            cannot be created. */
        explicit UnfinishedFolderMark (const std::filesystem::path& folder);

        /** Takes the mark of a folder whose writer put the marker in before the folder got
            its name, and let go of it meanwhile (Windows renames no folder with a file open
            inside). Throws std::runtime_error "Could not mark an unfinished folder: " + path
            when the marker is not there or someone else holds it. */
        static UnfinishedFolderMark adopt (const std::filesystem::path& folder);

        /** Lets go of the marker without removing it: the folder is still unfinished, and
            its writer removes it (or a later one does). */
        ~UnfinishedFolderMark() = default;

        UnfinishedFolderMark (UnfinishedFolderMark&&) noexcept = default;
        UnfinishedFolderMark& operator= (UnfinishedFolderMark&&) noexcept = default;

        /** The folder is complete: the marker goes (and its removal is stored on disk), then
            its lock. False, with the marker still held, when it could not be removed: the
            folder then still counts as unfinished. */
        bool finish() noexcept;

        /** The folder is given up: it goes with everything inside, the marker last, held
            until then. False when something is left or the marker was not held. */
        bool removeFolder() noexcept;

        bool isHeld() const noexcept { return lock.isHeld(); }

    private:
        std::filesystem::path marker;
        platform::EntryLock lock;
    };
} // namespace kalvor::studio
