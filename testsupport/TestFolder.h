#pragma once

#include <filesystem>
#include <string>

namespace kalvor::testsupport
{
    /** A fresh folder under the test process's temporary folder, removed with everything
        in it when the object goes. */
    class TestFolder
    {
    public:
        explicit TestFolder (const std::string& prefix = "test");
        ~TestFolder();

        TestFolder (const TestFolder&) = delete;
        TestFolder& operator= (const TestFolder&) = delete;

        const std::filesystem::path& path() const noexcept { return folder; }
        std::filesystem::path operator/ (const std::filesystem::path& child) const { return folder / child; }

    private:
        std::filesystem::path folder;
    };

    /** The root of the file system that holds the temporary folder: "/" on Linux, its
        drive ("C:\") on Windows. Tests of path arithmetic build their absolute paths on
        it, so that the paths are absolute on either system. */
    std::filesystem::path fileSystemRoot();

    /** Makes a folder inside `parent`, with the folders between, whose full path is exactly
        `units` UTF-16 units long as Windows counts them, for tests of the studio's path
        limit. `units` must leave room for at least one more name below `parent`. */
    std::filesystem::path makeFolderOfLength (const std::filesystem::path& parent, std::size_t units);

    /** Writes bytes to a file, creating parent folders; fails the test process loudly if it can't. */
    void writeFile (const std::filesystem::path& file, const std::string& bytes);

    /** Reads a whole file as bytes; throws when it can't be opened. */
    std::string readFile (const std::filesystem::path& file);
} // namespace kalvor::testsupport
