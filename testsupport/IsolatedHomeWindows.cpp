// The Windows side of a test process's own home folder (IsolatedHome.h).
//
// The studio asks the shell for its folders (SHGetSpecialFolderPathW), which follows the
// user's profile, not the environment. The tests run under Wine, which takes the Windows
// user from the USER variable: tools/windows/wine-run.sh gives every test process a user
// of its own ("kalvortest-..."), so each one has a fresh profile folder, and that folder is
// the test's home. A process started otherwise would share the real user's profile, and
// refuses to run.

#include "testsupport/IsolatedHome.h"

#include <cstdio>
#include <cstdlib>
#include <shlobj.h>
#include <string>
#include <windows.h>

namespace kalvor::testsupport
{
    namespace
    {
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

    void moveToNewHome (const std::filesystem::path&, const std::string&)
    {
        // The shell names the user's folders whatever the environment says.
    }
} // namespace kalvor::testsupport
