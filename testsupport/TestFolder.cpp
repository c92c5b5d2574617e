/*
 * Gives tests scratch space on disk. TestFolder makes a uniquely named folder under the temporary
 * directory and deletes it, with its contents, on destruction. The free functions build a folder
 * path of an exact length and write or read whole files. Folder names come from one random
 * generator shared by the whole process, and a name that is already taken is simply retried.
 */
#include "testsupport/TestFolder.h"
#include "app/Utf8Paths.h"
#include "app/WindowsPathLength.h"
#include "app/platform/FolderWalk.h"

#include <algorithm>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kalvor::testsupport
{
    TestFolder::TestFolder (const std::string& prefix)
    {
        // A fresh name: create_directory reports a name that is taken.
        static std::mt19937_64 names { std::random_device()() };
        const auto base = std::filesystem::temp_directory_path();

        // Up to 100 names are tried. A create_directory that fails for any reason just moves on to
        // the next name.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto candidate = base / kalvor::studio::pathFromUtf8 (prefix + "-" + std::to_string (names() % 1000000000));
            std::error_code error;

            if (std::filesystem::create_directory (candidate, error))
            {
                folder = candidate;
                return;
            }
        }

        throw std::runtime_error ("cannot create a test folder under " + kalvor::studio::utf8Of (base));
    }

    TestFolder::~TestFolder()
    {
        std::error_code ignored;
        // Adds back the owner's permissions on the top folder so that the removal can enter it
        // even if a test narrowed them. Errors here and in the removal are ignored, so the
        // destructor never throws.
        std::filesystem::permissions (folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
        // Never through a link a test made: that would empty what the link leads to.
        kalvor::studio::platform::removeAll (folder, ignored);
    }

    std::filesystem::path fileSystemRoot()
    {
        return std::filesystem::temp_directory_path().root_path();
    }

    std::filesystem::path makeFolderOfLength (const std::filesystem::path& parent, std::size_t units)
    {
        auto folder = parent;
        const auto start = kalvor::studio::windowspaths::unitsOf (parent);

        // The 2 is one separator plus a one-unit name, the least that can be added below parent.
        if (units < start + 2)
            throw std::invalid_argument ("no room for a folder of that length");

        // A separator and a name of at most 100 units at a time (well inside every system's
        // limit for one name), never leaving a single unit, which no name fits.
        for (auto left = units - start; left > 0;)
        {
            // Each step is one separator plus up to 100 'd's. With 203 units to add, the steps are
            // 101, then 100 rather than 101 (which would leave 1), then 2.
            auto step = std::min<std::size_t> (left, 101);

            if (left - step == 1)
                --step;

            folder /= std::string (step - 1, 'd');
            left -= step;
        }

        // Creates every level at once; throws filesystem_error if any level cannot be made.
        std::filesystem::create_directories (folder);
        return folder;
    }

    void writeFile (const std::filesystem::path& file, const std::string& bytes)
    {
        if (file.has_parent_path())
            std::filesystem::create_directories (file.parent_path());

        // trunc replaces an existing file, and binary keeps the bytes unchanged on Windows.
        std::ofstream out (file, std::ios::binary | std::ios::trunc);
        out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
        // One check after the write catches both a failed open and a failed write.
        if (! out)
            throw std::runtime_error ("cannot write test file " + kalvor::studio::utf8Of (file));
    }

    std::string readFile (const std::filesystem::path& file)
    {
        std::ifstream in (file, std::ios::binary);
        if (! in)
            throw std::runtime_error ("cannot read test file " + kalvor::studio::utf8Of (file));

        std::ostringstream bytes;
        // Copies the whole stream in one go, in binary so that nothing is translated.
        bytes << in.rdbuf();
        return bytes.str();
    }
} // namespace kalvor::testsupport
