#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kalvor::studio::platform
{
    class EntryLock;
}

/** The temporary files and folders that the studio's writers leave behind when they are
    killed or lose power half-way, and how they are recognised and cleared away.

    Every writer of the studio makes its file or folder under a temporary name and renames
    it into place once it is complete, so a killed write leaves the target whole but its
    temporary behind. Writers hold an EntryLock (app/platform/EntryLock.h) on their
    temporary while they write; a temporary nobody holds is a leftover. A writer clears
    the leftovers of its own target before it writes, and collections of a kit's files
    pass over the writers' temporary names (kit/WriterTemporaries.h).
*/
namespace temporaries
{
    /** Whether the file name is one that juce::TemporaryFile gives the temporary file of
        some target: the target's name without its extension, "_temp", a hexadecimal
        number (and a number more when that name was taken), the target's extension; with
        a leading "." in the hidden form. */
    bool isTemporaryFileName (std::string_view name, bool hidden);

    /** The same for the temporary files of one target: true only for names that
        juce::TemporaryFile makes from that target's name. */
    bool isTemporaryFileNameOf (std::string_view name, const std::filesystem::path& target, bool hidden);

    /** The name of the folder in which a velocity sweep writes its captures before they
        are renamed into their capture folder; when taken, the same followed by "-" and a
        number (2, 3 and so on). */
    inline constexpr std::string_view captureStagingFolderName = ".capture-tmp";

    /** Whether the name is that of a capture's staging folder. */
    bool isCaptureStagingFolderName (std::string_view name);

    /** The file that marks a folder a writer fills under its final name as unfinished
        (kalvor::studio::UnfinishedFolderMark): the writer holds its EntryLock until the
        folder is complete, and then removes it. */
    inline constexpr std::string_view unfinishedFolderMarkerName = ".kalvor-unfinished";

    /** Whether the folder holds the unfinished marker, held by its writer or not. */
    bool isUnfinishedFolder (const std::filesystem::path& folder);

    /** Removes, with everything inside, each folder directly in `parent` whose unfinished
        marker no writer holds, nor the folder itself (its writer holds the folder while it
        names it): what a killed writer left half-made. Symbolic links are left alone.
        Never throws. */
    void removeUnheldUnfinishedFolders (const std::filesystem::path& parent) noexcept;

    /** Removes an unfinished folder, with everything inside, whose marker's lock
        `markerLock` holds: all but the marker goes while the lock is held, then the lock,
        the marker and the folder. (Windows keeps a removed file that is still open until
        its last handle closes, and a folder that still holds it cannot go.) Never throws;
        false when something is left. */
    bool removeMarkedFolder (const std::filesystem::path& folder, kalvor::studio::platform::EntryLock& markerLock) noexcept;

    /** Removes, with everything inside, each entry directly in the folder whose name
        `isTemporary` accepts and that no writer holds (its EntryLock can be taken).
        Symbolic links, and entries that are neither files nor folders, are left alone.
        Never throws: a leftover that cannot be removed now is tried again next time. */
    void removeUnheld (const std::filesystem::path& folder, const std::function<bool (const std::string& name)>& isTemporary) noexcept;
} // namespace temporaries
