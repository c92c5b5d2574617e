/*
 * Walks a folder tree without ever entering a link, and removes a whole tree on top of that walk.
 * walkFolder keeps its own stack of directory listings. Each entry is classified by entryKind
 * before the visitor sees it, so only a real folder can be descended into. removeAll deletes every
 * non-folder as the walk meets it and collects the folders in listing order. It then removes those
 * folders in reverse; the throwing overload wraps the error-code one.
 */
#include "app/platform/FolderWalk.h"

#include <vector>

// The same on every system: only the entries' kinds (FileEntries) differ.
namespace kalvor::studio::platform
{
    void walkFolder (const std::filesystem::path& folder, const std::function<WalkInto (const WalkEntry& entry)>& visit)
    {
        // The folders being listed, the deepest last; a stack of listings rather than
        // recursion, so that a deep tree cannot exhaust a job thread's stack.
        std::vector<std::filesystem::directory_iterator> listings;
        listings.emplace_back (folder);

        while (! listings.empty())
        {
            auto& listing = listings.back();

            // An iterator equal to a default-constructed one has finished its folder; popping it
            // resumes the parent's listing where it stopped.
            if (listing == std::filesystem::directory_iterator())
            {
                listings.pop_back();
                continue;
            }

            const WalkEntry entry { listing->path(), entryKind (listing->path()) };
            // Advanced before the push below, which can move the vector's elements and leave the
            // `listing` reference dangling.
            ++listing;

            // A link keeps its own kind rather than folder, so it is never entered whatever the
            // visitor answers.
            if (visit (entry) == WalkInto::yes && entry.kind == EntryKind::folder)
                listings.emplace_back (entry.path);
        }
    }

    std::uintmax_t removeAll (const std::filesystem::path& path, std::error_code& error) noexcept
    {
        constexpr auto failed = static_cast<std::uintmax_t> (-1);

        try
        {
            const auto kind = entryKind (path, error);

            if (error)
                return failed;

            if (kind == EntryKind::missing)
                return 0;

            if (kind != EntryKind::folder)
                return removeEntry (path, error) ? 1 : failed;

            std::uintmax_t removed = 0;
            // The root is listed first so that it is removed last. Example: A holding file f and
            // folder B with file g removes f and g in the walk, then B and A, returning 4.
            std::vector<std::filesystem::path> folders { path };

            walkFolder (path, [&] (const WalkEntry& entry)
                        {
                            if (entry.kind == EntryKind::folder)
                            {
                                folders.push_back (entry.path);
                                return WalkInto::yes;
                            }

                            // A failure throws out of the walk; the catch below turns it back into
                            // the error code and the failed count.
                            if (! removeEntry (entry.path, error))
                                throw std::filesystem::filesystem_error ("remove", entry.path, error);

                            ++removed;
                            return WalkInto::no; });

            // Each folder was listed before the folders inside it: backwards, every folder
            // is empty by the time it goes.
            for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            {
                if (! removeEntry (*folder, error))
                    return failed;

                ++removed;
            }

            return removed;
        }
        catch (const std::filesystem::filesystem_error& e)
        {
            // Also reached when a folder cannot be listed during the walk.
            error = e.code();
        }
        catch (const std::exception&)
        {
            // Any other exception, such as a failed allocation, is reported as an error so the
            // function keeps its noexcept promise.
            error = std::make_error_code (std::errc::not_enough_memory);
        }

        return failed;
    }

    std::uintmax_t removeAll (const std::filesystem::path& path)
    {
        std::error_code error;
        const auto removed = removeAll (path, error);

        if (error)
            throw std::filesystem::filesystem_error ("remove all", path, error);

        return removed;
    }
} // namespace kalvor::studio::platform
