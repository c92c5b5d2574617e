/*
 * Test seams over the platform's before-open hook. Each scoped object installs its function into
 * that single hook in its constructor and clears it in its destructor, so only one is in force and
 * a later one replaces an earlier one. The replace functions are swaps a test can hand to
 * ScopedOpenSwap.
 */
#include "testsupport/OpenSwaps.h"

#include "app/Utf8Paths.h"
#include "app/platform/ReadOnlyFile.h"
#include "testsupport/TestFolder.h"

#include <stdexcept>
#if ! defined(_WIN32)
    #include <sys/stat.h>
#endif

namespace kalvor::testsupport
{
    ScopedOpenSwap::ScopedOpenSwap (const std::filesystem::path& pathToSwap, std::function<void()> swapToRun, int openingToSwap)
        : path (pathToSwap.lexically_normal()), swap (std::move (swapToRun)), opening (openingToSwap)
    {
        studio::platform::setBeforeOpenHookForTesting ([this] (const std::filesystem::path& opened)
                                                       {
                                                           // Paths are compared lexically normalised, so a/./b
                                                           // matches a/b, but no symbolic link is resolved.
                                                           // Only opens of the watched path advance the count,
                                                           // and swap runs on exactly the opening-th of them,
                                                           // once.
                                                           if (opened.lexically_normal() == path && ++opens == opening)
                                                               swap(); });
    }

    ScopedOpenSwap::~ScopedOpenSwap()
    {
        studio::platform::setBeforeOpenHookForTesting ({});
    }

    ScopedOpenLog::ScopedOpenLog()
    {
        // The lambda holds its own copy of the shared log, so a call still running after the
        // destructor writes into memory that is still alive.
        studio::platform::setBeforeOpenHookForTesting ([log = log] (const std::filesystem::path& opened)
                                                       {
                                                           const std::lock_guard lock (log->mutex);
                                                           log->paths.push_back (opened); });
    }

    ScopedOpenLog::~ScopedOpenLog()
    {
        studio::platform::setBeforeOpenHookForTesting ({});
    }

    std::vector<std::filesystem::path> ScopedOpenLog::paths() const
    {
        const std::lock_guard lock (log->mutex);
        return log->paths;
    }

    void replaceWithFile (const std::filesystem::path& path, const std::string& bytes)
    {
        auto replacement = path;
        // The new file is written beside the path and renamed over it, so the path ends up naming
        // a different file. remove_all first clears whatever is there, a file or a directory.
        replacement += ".replacement";
        writeFile (replacement, bytes);
        std::filesystem::remove_all (path);
        std::filesystem::rename (replacement, path);
    }

#if ! defined(_WIN32)
    void replaceWithFifo (const std::filesystem::path& path)
    {
        std::filesystem::remove_all (path);
        // 0600 gives only the owner read and write access; a failed mkfifo throws rather than
        // leaving nothing at the path.
        if (::mkfifo (path.c_str(), 0600) != 0)
            throw std::runtime_error ("cannot make a FIFO at " + studio::utf8Of (path));
    }

    void replaceWithLink (const std::filesystem::path& path, const std::filesystem::path& target)
    {
        // create_symlink fails when the path already exists, hence the removal first.
        std::filesystem::remove_all (path);
        std::filesystem::create_symlink (target, path);
    }
#endif
} // namespace kalvor::testsupport
