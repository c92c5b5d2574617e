/*
 * Ties a folder to an object's lifetime. An owned folder is locked on construction, and on
 * destruction, or when a move assignment replaces it, it is removed with its contents and its lock
 * is released. A move passes ownership on and leaves the source not owning, so only the object
 * that currently owns the folder removes it.
 */
#include "sound/ExportFolder.h"

#include "app/platform/FolderWalk.h"

#include <system_error>
#include <utility>

ExportFolder::ExportFolder (std::filesystem::path folder, bool owned)
    : path (std::move (folder)),
      ownsFolder (owned)
{
    if (ownsFolder)
        lock.tryLock (path);
}

ExportFolder::~ExportFolder()
{
    removeOwnedFolder();
}

ExportFolder::ExportFolder (ExportFolder&& other) noexcept
    : path (std::move (other.path)),
      ownsFolder (std::exchange (other.ownsFolder, false)),
      lock (std::move (other.lock))
{
}

ExportFolder& ExportFolder::operator= (ExportFolder&& other) noexcept
{
    if (this != &other)
    {
        removeOwnedFolder();
        path = std::move (other.path);
        ownsFolder = std::exchange (other.ownsFolder, false);
        lock = std::move (other.lock);
    }

    return *this;
}

void ExportFolder::removeOwnedFolder() noexcept
{
    if (! ownsFolder || path.empty())
        return;

    // Never through a link that someone put into it meanwhile.
    std::error_code ignored;
    kalvor::studio::platform::removeAll (path, ignored);
    // Clearing the flag makes any further call a no-op.
    ownsFolder = false;
    lock.release();
}
