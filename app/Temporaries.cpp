#include "app/Temporaries.h"

#include "app/Utf8Paths.h"
#include "app/platform/EntryLock.h"
#include "app/platform/FolderWalk.h"

#include <cstdint>
#include <vector>

namespace temporaries
{
    namespace
    {
        constexpr std::string_view marker = "_temp";

        // The part juce::TemporaryFile puts between "_temp" and the extension: its random
        // number in lower-case hexadecimal (at most eight digits), then, when that name was
        // taken, a number of its own (after "_" when the hexadecimal ended in a digit).
        bool isTemporaryNumber (std::string_view text)
        {
            const auto hexEnd = text.find_first_not_of ("0123456789abcdef");
            const auto hex = text.substr (0, hexEnd);

            if (hex.empty())
                return false;

            if (hexEnd == std::string_view::npos)
                return true;

            const auto rest = text.substr (hexEnd);
            return rest.size() > 1 && rest[0] == '_' && rest.find_first_not_of ("0123456789", 1) == std::string_view::npos;
        }

        std::string_view extensionOf (std::string_view name)
        {
            const auto dot = name.rfind ('.');
            return dot == std::string_view::npos ? std::string_view {} : name.substr (dot);
        }
    } // namespace

    bool isTemporaryFileName (std::string_view name, bool hidden)
    {
        if (hidden)
        {
            if (! name.starts_with ('.'))
                return false;

            name.remove_prefix (1);
        }

        const auto extension = extensionOf (name);
        const auto withoutExtension = name.substr (0, name.size() - extension.size());
        const auto found = withoutExtension.rfind (marker);

        return found != std::string_view::npos && isTemporaryNumber (withoutExtension.substr (found + marker.size()));
    }

    bool isTemporaryFileNameOf (std::string_view name, const std::filesystem::path& target, bool hidden)
    {
        // Split as juce::File splits a name (the extension from the last dot on), which is
        // how juce::TemporaryFile builds the temporary's name.
        const auto targetName = kalvor::studio::utf8Of (target.filename());
        const auto extension = std::string (extensionOf (targetName));
        const auto prefix = (hidden ? "." : "") + targetName.substr (0, targetName.size() - extension.size()) + std::string (marker);

        if (name.size() <= prefix.size() + extension.size() || ! name.starts_with (prefix) || ! name.ends_with (extension))
            return false;

        return isTemporaryNumber (name.substr (prefix.size(), name.size() - prefix.size() - extension.size()));
    }

    bool isCaptureStagingFolderName (std::string_view name)
    {
        if (! name.starts_with (captureStagingFolderName))
            return false;

        const auto rest = name.substr (captureStagingFolderName.size());
        return rest.empty()
               || (rest.size() > 1 && rest[0] == '-' && rest[1] != '0' && rest.find_first_not_of ("0123456789", 1) == std::string_view::npos);
    }

    bool isUnfinishedFolder (const std::filesystem::path& folder)
    {
        std::error_code error;
        const auto kind = kalvor::studio::platform::entryKind (folder / unfinishedFolderMarkerName, error);
        return ! error && kind == kalvor::studio::platform::EntryKind::file;
    }

    void removeUnheldUnfinishedFolders (const std::filesystem::path& parent) noexcept
    {
        try
        {
            std::vector<std::filesystem::path> candidates;
            std::error_code error;

            for (std::filesystem::directory_iterator entry (parent, error), end; ! error && entry != end; entry.increment (error))
                if (kalvor::studio::platform::entryKind (entry->path(), error) == kalvor::studio::platform::EntryKind::folder && isUnfinishedFolder (entry->path()))
                    candidates.push_back (entry->path());

            for (const auto& candidate : candidates)
            {
                // The folder's own lock first: its writer holds that one while it gives the
                // folder its name, before it holds the marker's.
                kalvor::studio::platform::EntryLock folderLock;
                if (! folderLock.tryLock (candidate))
                    continue;

                // Held while the folder goes, so that no writer can take the marker meanwhile.
                kalvor::studio::platform::EntryLock lock;
                if (lock.tryLock (candidate / unfinishedFolderMarkerName))
                    removeMarkedFolder (candidate, lock);
            }
        }
        catch (...)
        {
            // As with every leftover: what cannot go now is tried again next time.
        }
    }

    bool removeMarkedFolder (const std::filesystem::path& folder, kalvor::studio::platform::EntryLock& markerLock) noexcept
    {
        try
        {
            std::vector<std::filesystem::path> contents;
            std::error_code error;

            for (std::filesystem::directory_iterator entry (folder, error), end; ! error && entry != end; entry.increment (error))
                if (entry->path().filename() != unfinishedFolderMarkerName)
                    contents.push_back (entry->path());

            if (error)
                return false;

            // A link left in the folder goes itself, never what it leads to.
            for (const auto& entry : contents)
                if (kalvor::studio::platform::removeAll (entry, error) == static_cast<std::uintmax_t> (-1) || error)
                    return false;

            markerLock.release();
            kalvor::studio::platform::removeAll (folder, error);
            return ! error;
        }
        catch (...)
        {
            return false;
        }
    }

    void removeUnheld (const std::filesystem::path& folder, const std::function<bool (const std::string& name)>& isTemporary) noexcept
    {
        try
        {
            std::vector<std::filesystem::path> candidates;
            std::error_code error;

            for (std::filesystem::directory_iterator entry (folder, error), end; ! error && entry != end; entry.increment (error))
                if (isTemporary (kalvor::studio::utf8Of (entry->path().filename())))
                    candidates.push_back (entry->path());

            for (const auto& candidate : candidates)
            {
                // The lock is taken on the entry itself (never through a link) and held
                // while it goes, so a writer cannot start on it meanwhile.
                kalvor::studio::platform::EntryLock lock;
                if (lock.tryLock (candidate))
                    kalvor::studio::platform::removeAll (candidate, error);
            }
        }
        catch (...)
        {
            // Clearing leftovers is a courtesy to the disk; it never stops a write.
        }
    }
} // namespace temporaries
