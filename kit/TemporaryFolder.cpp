#include "kit/TemporaryFolder.h"

#include <stdexcept>
#include <utility>

namespace kalvor::studio
{
    TemporaryFolder::TemporaryFolder (std::filesystem::path folderToCreate)
    {
        if (! std::filesystem::create_directory (folderToCreate))
            throw std::runtime_error ("Cannot create the temporary kit folder.");

        folder = std::move (folderToCreate);
    }

    TemporaryFolder::~TemporaryFolder()
    {
        removeFolder();
    }

    TemporaryFolder::TemporaryFolder (TemporaryFolder&& other) noexcept
        : folder (std::exchange (other.folder, {}))
    {
    }

    TemporaryFolder& TemporaryFolder::operator= (TemporaryFolder&& other) noexcept
    {
        if (this != &other)
        {
            removeFolder();
            folder = std::exchange (other.folder, {});
        }

        return *this;
    }

    void TemporaryFolder::release() noexcept
    {
        folder.clear();
    }

    void TemporaryFolder::removeFolder() noexcept
    {
        if (folder.empty())
            return;

        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
        folder.clear();
    }
} // namespace kalvor::studio
