#include "sound/ExportFolder.h"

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

    std::error_code ignored;
    std::filesystem::remove_all (path, ignored);
    ownsFolder = false;
    lock.release();
}
