/*
 * Owns a freshly created folder together with its EntryLock. The constructor creates the folder
 * and takes the lock. The destructor and move assignment remove it with its contents, and release
 * keeps it on disk by forgetting the path. An empty path marks a folder this object no longer
 * owns, so removeFolder does nothing for a released or moved-from object.
 */
#include "kit/TemporaryFolder.h"

#include "app/platform/FolderWalk.h"

#include <stdexcept>
#include <utility>

namespace kalvor::studio
{
    TemporaryFolder::TemporaryFolder (std::filesystem::path folderToCreate)
    {
        if (! std::filesystem::create_directory (folderToCreate))
            throw std::runtime_error ("Cannot create the temporary kit folder.");

        folder = std::move (folderToCreate);
        // The lock is taken only after the folder exists, so it never guards a folder this object
        // did not create.
        lock.tryLock (folder);
    }

    TemporaryFolder::~TemporaryFolder()
    {
        removeFolder();
    }

    TemporaryFolder::TemporaryFolder (TemporaryFolder&& other) noexcept
        : folder (std::exchange (other.folder, {})),
          lock (std::move (other.lock))
    {
    }

    TemporaryFolder& TemporaryFolder::operator= (TemporaryFolder&& other) noexcept
    {
        if (this != &other)
        {
            // The folder this object held is removed before it takes over the other's, so
            // assignment never leaves one behind.
            removeFolder();
            folder = std::exchange (other.folder, {});
            lock = std::move (other.lock);
        }

        return *this;
    }

    void TemporaryFolder::release() noexcept
    {
        folder.clear();
        lock.release();
    }

    void TemporaryFolder::removeFolder() noexcept
    {
        if (folder.empty())
            return;

        // Never through a link that someone put into it meanwhile.
        std::error_code ignored;
        platform::removeAll (folder, ignored);
        folder.clear();
        lock.release();
    }
} // namespace kalvor::studio
