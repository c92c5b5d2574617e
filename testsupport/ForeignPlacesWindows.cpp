// ForeignPlaces (ForeignPlaces.h): a network share and drive C: that Wine lets a test fill.

#include "testsupport/ForeignPlaces.h"

#include "app/Utf8Paths.h"
#include "app/platform/FolderWalk.h"
#include "testsupport/TestFolder.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <windows.h>

namespace kalvor::testsupport
{
    namespace
    {
        using DosFileName = wchar_t*(__cdecl*) (const char*);

        /** Wine's own conversion of a Unix path to a Windows one; null on Windows. */
        DosFileName wineDosFileName()
        {
            const auto kernel = ::GetModuleHandleW (L"kernel32.dll");
            // GetProcAddress returns null when kernel32 lacks this export, which is how a plain
            // Windows run is told apart from Wine.
            return kernel == nullptr ? nullptr : reinterpret_cast<DosFileName> (reinterpret_cast<void*> (::GetProcAddress (kernel, "wine_get_dos_file_name")));
        }

        /** The folder Wine serves "\\host\share" from, as a Windows path; empty on Windows. */
        std::filesystem::path wineShareFolder (const std::string& host)
        {
            const auto convert = wineDosFileName();
            if (convert == nullptr)
                return {};

            // The prefix's own Unix path: Wine hands the Unix environment on.
            const char* prefix = std::getenv ("WINEPREFIX");
            const char* home = std::getenv ("HOME");
            // Without WINEPREFIX, the default prefix of HOME/.wine is assumed.
            const auto unixPrefix = prefix != nullptr ? std::string (prefix) : std::string (home != nullptr ? home : "") + "/.wine";

            auto* name = convert ((unixPrefix + "/dosdevices/unc/" + host + "/share").c_str());
            if (name == nullptr)
                return {};

            // The name is copied into a path before the buffer goes back to the process heap.
            std::filesystem::path folder (name);
            ::HeapFree (::GetProcessHeap(), 0, name);
            return folder;
        }

        bool underWine() { return wineDosFileName() != nullptr; }
    } // namespace

    ForeignPlaces::ForeignPlaces()
    {
        static std::mt19937_64 names { std::random_device()() };
        // A random number below one billion makes both the share host and the drive C: file prefix
        // unique to each object.
        const auto number = std::to_string (names() % 1000000000);
        host = "kalvorhost" + number;
        prefix = "kalvor-foreign-" + number + "-";
    }

    ForeignPlaces::~ForeignPlaces()
    {
        // Errors are ignored, so a missing entry does not stop the rest from being removed.
        for (const auto& entry : written)
        {
            std::error_code ignored;
            studio::platform::removeAll (entry, ignored);
        }
    }

    void ForeignPlaces::writeFile (const std::string& name, const std::string& bytes)
    {
        // On plain Windows nothing is written, because the share's host does not exist there.
        if (! underWine())
            return;

        const auto share = wineShareFolder (host);
        if (written.empty())
            written.push_back (share.parent_path());

        testsupport::writeFile (share / studio::pathFromUtf8 (name), bytes);

        // The random prefix keeps this file apart from other files and tests in the root of drive
        // C:.
        const auto onDriveC = std::filesystem::path (L"C:\\") / studio::pathFromUtf8 (prefix + name);
        testsupport::writeFile (onDriveC, bytes);
        written.push_back (onDriveC);
    }

    std::vector<std::string> ForeignPlaces::storedPathsOf (const std::string& name) const
    {
        // The first five paths lead to the written file. The remaining entries name devices and
        // need no file.
        return {
            "\\\\" + host + "\\share\\" + name,
            "//" + host + "/share/" + name,
            "\\\\?\\UNC\\" + host + "\\share\\" + name,
            "\\??\\UNC\\" + host + "\\share\\" + name,
            "C:" + prefix + name,
            "\\\\.\\NUL",
            "NUL",
            "sounds/nul.k-studio",
            "LPT1",
        };
    }
} // namespace kalvor::testsupport
