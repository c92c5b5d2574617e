#include "testsupport/IsolatedHome.h"
#include "app/platform/PlatformFolders.h"
#include "testsupport/TestFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace kalvor::testsupport;
namespace platform = kalvor::studio::platform;

namespace
{
    /** The process's home, inside which each test gets its own. */
    std::filesystem::path processHome()
    {
#if defined(_WIN32)
        return platform::homeFolder();
#else
        return std::filesystem::path (std::getenv ("HOME")).parent_path();
#endif
    }
} // namespace

// The tests of one process run one after another in it (on Windows a suite's tests do in
// the test run): a test must not find what an earlier one wrote, and the move to a new
// home must not remove what is not the process's own.
TEST (TestHomes, ANewHomeHoldsNothingAnEarlierTestWroteAndLeavesTheSharedFolders)
{
    const auto settings = platform::applicationDataFolder() / "kalvor-home-check" / "settings.txt";
    const auto document = platform::documentsFolder() / "kalvor-home-check.txt";
    std::filesystem::create_directories (settings.parent_path());
    std::filesystem::create_directories (document.parent_path());
    writeFile (settings, "an earlier test's settings");
    writeFile (document, "a document");

    moveToNewHome (processHome(), "home-check");

    EXPECT_FALSE (std::filesystem::exists (platform::applicationDataFolder() / "kalvor-home-check"));
#if defined(_WIN32)
    // Documents is shared by every test process of the run: what is there stays.
    EXPECT_EQ (readFile (document), "a document");
#endif
    std::filesystem::remove (document);
}
