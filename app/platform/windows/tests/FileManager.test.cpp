// Revealing a file or folder in the desktop's file manager: the folder that holds it opens
// (with the item selected, which only the shell's own window shows).

#include "app/platform/PlatformProcesses.h"

#include "app/Utf8Paths.h"
#include "testsupport/DesktopWindows.h"
#include "testsupport/SpawnedProcess.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <windows.h> // before the shell's headers, which need its types

#include <shlobj.h>

using namespace kalvor::studio;
using namespace kalvor::testsupport;

namespace
{
    /** The shell's namespace starts at the user's desktop. Every test run has a Windows
        user of its own, whose profile holds no desktop folder until someone asks for it
        (a user of a real Windows always has one); without it the shell parses no path. */
    void giveTheUserADesktop()
    {
        wchar_t desktop[MAX_PATH] {};
        ASSERT_TRUE (SUCCEEDED (::SHGetFolderPathW (nullptr, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, nullptr, 0, desktop)));
    }
} // namespace

TEST (FileManager, RevealOpensTheFolderThatHoldsTheItem)
{
    giveTheUserADesktop();

    // A name no other window on the test display has; the file manager's window is titled
    // by the folder it shows.
    TestFolder folder ("reveal-holder");
    const auto holder = utf8Of (folder.path().filename());
    const auto reports = "Reports-" + holder;
    std::filesystem::create_directory (folder / reports);
    writeFile (folder / reports / "KalvorStudio-report-0123.zip", "a report");

    struct Case
    {
        std::filesystem::path item;
        std::string shownFolder;
    };

    const Case cases[] = {
        { folder / reports, holder },
        { folder / reports / "KalvorStudio-report-0123.zip", reports },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (utf8Of (c.item));
        platform::revealInFileManager (c.item);

        EXPECT_NE (waitForWindowTitled (c.shownFolder, 0), 0u);
        EXPECT_TRUE (closeWindowsUntil (c.shownFolder, 0, [&]
                                        { return findWindowsTitled (c.shownFolder, 0).empty(); }));
    }
}

TEST (FileManager, RevealOfSomethingThatIsNotThereNamesTheWindowsError)
{
    giveTheUserADesktop();
    TestFolder folder ("reveal-missing");

    try
    {
        platform::revealInFileManager (folder / "missing.zip");
        ADD_FAILURE() << "no exception";
    }
    catch (const std::system_error& error)
    {
        EXPECT_NE (std::string (error.what()).find ("(Windows error "), std::string::npos) << error.what();
    }
}
