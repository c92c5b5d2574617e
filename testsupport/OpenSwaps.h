#pragma once

// The race of a file swapped between a reader's look at it and its open, made certain: the
// swap runs inside the studio's one open of outside files (platform::ReadOnlyFile::open),
// just before the system opens the path. The same seam tells which paths were opened.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kalvor::testsupport
{
    /** While it lives, runs `swap` once, just before the `opening`-th open (counting from 1)
        of `path` for reading; other paths open undisturbed. */
    class ScopedOpenSwap
    {
    public:
        ScopedOpenSwap (const std::filesystem::path& path, std::function<void()> swap, int opening = 1);
        ~ScopedOpenSwap();

        ScopedOpenSwap (const ScopedOpenSwap&) = delete;
        ScopedOpenSwap& operator= (const ScopedOpenSwap&) = delete;

        /** True once the swap has run. */
        bool swapped() const noexcept { return opens >= opening; }

    private:
        std::filesystem::path path;
        std::function<void()> swap;
        int opening;
        std::atomic<int> opens { 0 };
    };

    /** While it lives, notes every path that the studio's one open of outside files is
        about to open, from any thread, in order. It takes the seam that ScopedOpenSwap
        uses: one of the two at a time. */
    class ScopedOpenLog
    {
    public:
        ScopedOpenLog();
        ~ScopedOpenLog();

        ScopedOpenLog (const ScopedOpenLog&) = delete;
        ScopedOpenLog& operator= (const ScopedOpenLog&) = delete;

        /** The paths opened so far. */
        std::vector<std::filesystem::path> paths() const;

    private:
        struct Log
        {
            std::mutex mutex;
            std::vector<std::filesystem::path> paths;
        };

        // Shared with the seam's function, which a thread may still be running when the
        // log goes.
        std::shared_ptr<Log> log = std::make_shared<Log>();
    };

    /** Puts a new file with these bytes in the place of whatever is at the path (a file of
        its own, not the old one rewritten). */
    void replaceWithFile (const std::filesystem::path& path, const std::string& bytes);

#if ! defined(_WIN32)
    /** Puts a FIFO without a writer in the place of whatever is at the path: opening it
        for reading in the usual way waits for ever. */
    void replaceWithFifo (const std::filesystem::path& path);

    /** Puts a symbolic link to `target` in the place of whatever is at the path. */
    void replaceWithLink (const std::filesystem::path& path, const std::filesystem::path& target);
#endif
} // namespace kalvor::testsupport
