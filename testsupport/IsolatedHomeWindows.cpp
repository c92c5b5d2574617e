// The Windows side of a test process's own home folder (IsolatedHome.h).
//
// The studio asks the shell for its folders (SHGetSpecialFolderPathW), which reads the
// user's registry, not the environment. The process therefore gets a registry view of its
// own: HKEY_CURRENT_USER is overridden (RegOverridePredefKey) by a volatile key that holds
// nothing but the shell folders, pointing into the test's home. Other processes, other
// test programs running beside this one included, keep seeing the real user's registry.

#include "testsupport/IsolatedHome.h"

#include <cstdio>
#include <cstdlib>
#include <random>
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

        void setVariable (const wchar_t* name, const std::filesystem::path& value)
        {
            // Both the system's copy (for GetTempPath and child processes) and the C
            // runtime's (for getenv).
            ::SetEnvironmentVariableW (name, value.c_str());
            ::_wputenv_s (name, value.c_str());
        }

        HKEY createVolatileKey (HKEY parent, const std::wstring& name)
        {
            HKEY key = nullptr;

            if (::RegCreateKeyExW (parent, name.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
                fail ("the registry key cannot be created");

            return key;
        }

        void setFolderValue (HKEY key, const wchar_t* name, const std::filesystem::path& folder)
        {
            const auto& text = folder.native();
            const auto bytes = static_cast<DWORD> ((text.size() + 1) * sizeof (wchar_t));

            if (::RegSetValueExW (key, name, 0, REG_SZ, reinterpret_cast<const BYTE*> (text.c_str()), bytes) != ERROR_SUCCESS)
                fail ("a shell folder cannot be set");
        }

        void redirectShellFolders (const std::filesystem::path& home, const std::wstring& keyName)
        {
            // Made below the real user's key before the override takes its place.
            const auto root = createVolatileKey (HKEY_CURRENT_USER, L"Software\\Kalvor Studio tests\\" + keyName);

            for (const auto* view : { L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders" })
            {
                const auto folders = createVolatileKey (root, view);
                setFolderValue (folders, L"AppData", home / "AppData" / "Roaming");
                setFolderValue (folders, L"Local AppData", home / "AppData" / "Local");
                setFolderValue (folders, L"Personal", home / "Documents");
                setFolderValue (folders, L"My Pictures", home / "Pictures");
                ::RegCloseKey (folders);
            }

            if (::RegOverridePredefKey (HKEY_CURRENT_USER, root) != ERROR_SUCCESS)
                fail ("the user's registry cannot be overridden");

            ::RegCloseKey (root);
        }
    } // namespace

    std::filesystem::path makeIsolatedHome()
    {
        std::random_device random;
        const auto name = L"kalvor-test-home-" + std::to_wstring (random()) + L"-" + std::to_wstring (::GetCurrentProcessId());
        const auto home = std::filesystem::temp_directory_path() / name;

        std::error_code error;
        if (! std::filesystem::create_directory (home, error))
            fail ("the folder cannot be created");

        for (const auto* folder : { L"AppData/Roaming", L"AppData/Local", L"Documents", L"Pictures", L"tmp" })
            std::filesystem::create_directories (home / folder);

        redirectShellFolders (home, name);
        setVariable (L"USERPROFILE", home);
        setVariable (L"APPDATA", home / "AppData" / "Roaming");
        setVariable (L"LOCALAPPDATA", home / "AppData" / "Local");
        setVariable (L"TEMP", home / "tmp");
        setVariable (L"TMP", home / "tmp");
        return home;
    }
} // namespace kalvor::testsupport
