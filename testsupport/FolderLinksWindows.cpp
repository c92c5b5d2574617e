// The Windows side of makeFolderLink (FolderLinks.h): a directory symbolic link or a
// junction on Windows, a Unix symbolic link under Wine.

#include "testsupport/FolderLinks.h"

#include "app/Utf8Paths.h"
#include "app/platform/FileEntries.h"
#include "testsupport/SpawnedProcess.h"
#include "testsupport/TestTimeouts.h"

#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <windows.h>

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    #define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

namespace kalvor::testsupport
{
    namespace
    {
        using UnixFileName = char*(__cdecl*) (const wchar_t*);

        /** Wine's own conversion of a Windows path to the Unix one; null on Windows. */
        UnixFileName wineUnixFileName()
        {
            const auto kernel = ::GetModuleHandleW (L"kernel32.dll");
            return kernel == nullptr ? nullptr : reinterpret_cast<UnixFileName> (reinterpret_cast<void*> (::GetProcAddress (kernel, "wine_get_unix_file_name")));
        }

        std::string unixPathOf (UnixFileName convert, const std::filesystem::path& path)
        {
            auto* name = convert (std::filesystem::absolute (path).c_str());
            if (name == nullptr)
                throw std::runtime_error ("Wine has no Unix path for " + studio::utf8Of (path));

            std::string text (name);
            ::HeapFree (::GetProcessHeap(), 0, name);
            return text;
        }

        /** A program of the system's own folder by its full path: the process starter looks
            for a bare name in the current folder only. */
        std::string systemProgram (const wchar_t* name)
        {
            std::wstring folder (MAX_PATH, L'\0');
            folder.resize (::GetSystemDirectoryW (folder.data(), static_cast<UINT> (folder.size())));
            return studio::utf8Of (std::filesystem::path (folder) / name);
        }

        /** Runs a program to its end, its output into a file of its own that then goes. */
        void run (const std::vector<std::string>& arguments)
        {
            static std::mt19937_64 names { std::random_device()() };
            const auto output = std::filesystem::temp_directory_path() / ("folder-link-" + std::to_string (names()) + ".txt");

            {
                SpawnedProcess process (arguments, {}, output);
                process.waitForExit();
            }

            std::error_code ignored;
            std::filesystem::remove (output, ignored);
        }
    } // namespace

    void makeFolderLink (const std::filesystem::path& target, const std::filesystem::path& link)
    {
        std::filesystem::create_directories (link.parent_path());

        if (const auto convert = wineUnixFileName())
        {
            // Wine's start.exe runs a Unix program when given its Unix path.
            run ({ systemProgram (L"start.exe"), "/wait", "/unix", "/bin/ln", "-s", unixPathOf (convert, target), unixPathOf (convert, link) });
        }
        else if (! ::CreateSymbolicLinkW (link.c_str(), std::filesystem::absolute (target).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        {
            // Without developer mode or the privilege, a junction: any user may make one.
            run ({ systemProgram (L"cmd.exe"), "/c", "mklink", "/J", studio::utf8Of (link), studio::utf8Of (std::filesystem::absolute (target)) });
        }

        // start.exe's /wait holds only for Windows programs: the Unix one may still be at
        // work when start.exe ends, so the link is waited for.
        const auto deadline = std::chrono::steady_clock::now() + scaledTimeout();

        while (studio::platform::entryKind (link) != studio::platform::EntryKind::link)
        {
            if (std::chrono::steady_clock::now() >= deadline)
                throw std::runtime_error ("no link was made at " + studio::utf8Of (link));

            ::Sleep (10);
        }
    }
} // namespace kalvor::testsupport
