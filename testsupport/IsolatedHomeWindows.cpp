// The Windows side of a test process's own home folder (IsolatedHome.h).
//
// The studio asks the shell for its folders (SHGetSpecialFolderPathW), which follows the
// user's profile, not the environment. The tests run under Wine, which takes the Windows
// user from the USER variable: tools/windows/wine-run.sh gives every test process a user
// of its own ("kalvortest-..."), so each one has a fresh profile folder, and that folder is
// the process's home. A process started otherwise would share the real user's profile,
// and refuses to run.
//
// The tests of one process share its profile, so each test starts with the profile's own
// folders (the profile itself and its application data) as the process found them:
// whatever an earlier test added there is removed, and TEMP and TMP name a folder of the
// test's own. Documents and Pictures are left alone: under Wine they are links into the
// Unix home of the test run's Wine session (tools/windows/run-tests.sh), which every test
// process shares, so nothing there is this process's to remove. Nothing is removed through
// a link.

#include "app/Utf8Paths.h"
#include "app/platform/FolderWalk.h"
#include "testsupport/IsolatedHome.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <shlobj.h>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

namespace kalvor::testsupport
{
    namespace
    {
        namespace platform = kalvor::studio::platform;

        [[noreturn]] void fail (const char* what)
        {
            std::fprintf (stderr, "cannot isolate the test's home: %s\n", what);
            std::exit (2);
        }

        /** A shell folder, made when missing. */
        std::filesystem::path shellFolder (int folderId)
        {
            wchar_t buffer[MAX_PATH] {};

            if (! ::SHGetSpecialFolderPathW (nullptr, buffer, folderId, TRUE))
                fail ("the shell does not name the user's folders");

            return std::filesystem::path (buffer);
        }

        /** The folders of the profile's own that tests write into: the profile itself
            (which holds the tests' homes) and its application data. */
        constexpr int profileFolders[] = { CSIDL_PROFILE, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA };

        /** A folder's entries, each with what stands there itself (a link is not followed). */
        using FolderEntries = std::map<std::filesystem::path, platform::EntryKind>;

        /** The entries of a folder that is no link; nothing when the folder is a link or
            cannot be listed in full. */
        std::optional<FolderEntries> entriesOf (const std::filesystem::path& folder)
        {
            std::error_code error;

            if (platform::entryKind (folder, error) != platform::EntryKind::folder || error)
                return std::nullopt;

            FolderEntries entries;

            try
            {
                platform::walkFolder (folder, [&] (const platform::WalkEntry& entry)
                                      {
                                          entries.emplace (entry.path, entry.kind);
                                          return platform::WalkInto::no; });
            }
            catch (const std::filesystem::filesystem_error&)
            {
                return std::nullopt;
            }

            return entries;
        }

        /** What the profile's folders held when the first test started. */
        std::vector<std::pair<std::filesystem::path, FolderEntries>>& foundEntries()
        {
            static std::vector<std::pair<std::filesystem::path, FolderEntries>> found;
            return found;
        }

        /** Removes from the profile's folders whatever was not there when the first test
            started, but for the tests' own homes and any link (a link the profile holds,
            such as Documents, is Wine's, and is never gone through). A folder that cannot
            be listed in full is left alone. */
        void removeWhatEarlierTestsAdded (const std::set<std::filesystem::path>& testHomes)
        {
            if (foundEntries().empty())
            {
                for (const auto folder : profileFolders)
                {
                    const auto path = shellFolder (folder);

                    if (auto found = entriesOf (path))
                        foundEntries().emplace_back (path, std::move (*found));
                }
                return;
            }

            for (const auto& [folder, found] : foundEntries())
            {
                const auto entries = entriesOf (folder);

                if (! entries)
                    continue;

                for (const auto& [entry, kind] : *entries)
                {
                    if (found.contains (entry) || testHomes.contains (entry) || kind == platform::EntryKind::link)
                        continue;

                    std::error_code error;
                    platform::removeAll (entry, error);

                    if (error)
                        std::fprintf (stderr, "testsupport: what an earlier test left in %s could not be removed: %s\n", kalvor::studio::utf8Of (entry).c_str(), error.message().c_str());
                }
            }
        }

        void setVariable (const wchar_t* name, const std::filesystem::path& value)
        {
            // Both the system's copy (for GetTempPath and child processes) and the C
            // runtime's (for getenv).
            ::SetEnvironmentVariableW (name, value.c_str());
            ::_wputenv_s (name, value.c_str());
        }
    } // namespace

    std::filesystem::path makeIsolatedHome()
    {
        wchar_t user[256] {};
        DWORD length = 256;

        if (! ::GetUserNameW (user, &length) || std::wstring (user).rfind (L"kalvortest-", 0) != 0)
            fail ("run the Windows tests through tools/windows/wine-run.sh (ctest does), which gives each test process a user of its own");

        const auto home = shellFolder (CSIDL_PROFILE);

        for (const auto folder : { CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_PERSONAL, CSIDL_MYPICTURES })
            shellFolder (folder);

        std::error_code ignored;
        std::filesystem::create_directories (home / "tmp", ignored);
        setVariable (L"TEMP", home / "tmp");
        setVariable (L"TMP", home / "tmp");
        return home;
    }

    void moveToNewHome (const std::filesystem::path& processHome, const std::string& name)
    {
        static std::set<std::filesystem::path> testHomes;
        removeWhatEarlierTestsAdded (testHomes);

        const auto home = processHome / name;
        testHomes.insert (home);
        std::error_code ignored;
        std::filesystem::create_directories (home / "tmp", ignored);
        setVariable (L"TEMP", home / "tmp");
        setVariable (L"TMP", home / "tmp");
    }
} // namespace kalvor::testsupport
