#pragma once

#include "testsupport/DesktopWindows.h"
#include "testsupport/SpawnedProcess.h"
#include "testsupport/TestFolder.h"

#include "app/Utf8Paths.h"
#include "app/platform/PlatformFolders.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/** Running the built studio executable as a user runs it, for the tests that start it. */
namespace kalvor::testsupport::studioexecutable
{
    inline constexpr const char* mainWindowTitle = "Kalvor Studio (2.2.3)";

    /** How long a test waits for a started studio's first window. Before it shows one, the
        studio hashes its own executable, which takes several seconds for a debug build
        even on an idle machine, and much longer beside a full test run on busy cores. */
    inline constexpr std::chrono::milliseconds startTimeout { std::chrono::minutes (2) };

    /** How long a test waits for a studio asked to close to end: it ends its crash helper
        and writes its files, and under Wine beside a full test run on busy cores an ending
        process can take as long as a starting one. */
    inline constexpr std::chrono::milliseconds closeTimeout = startTimeout;

    /** The home of a test's studio runs: a fresh folder for their output and, on Linux,
        their HOME. On Windows the studio asks the shell for its folders, which follow the
        Windows user and not the environment, so its runs use the test process's own user
        (tools/windows/wine-run.sh gives each test process one); the studio's folder there
        is emptied when the home is made and when it goes. */
    class StudioHome
    {
    public:
        StudioHome() { forgetStudioFolder(); }
        ~StudioHome() { forgetStudioFolder(); }

        StudioHome (const StudioHome&) = delete;
        StudioHome& operator= (const StudioHome&) = delete;

        const std::filesystem::path& path() const noexcept { return folder.path(); }

        /** Where the runs keep their settings and crash reports. */
        std::filesystem::path settingsFolder() const { return studioFolder() / "kalvorstudio"; }

        /** The folder every file of the studio's lies in; no run has made it yet. */
        std::filesystem::path studioFolder() const
        {
#ifdef _WIN32
            return kalvor::studio::platform::applicationDataFolder() / "kalvor";
#else
            return path() / ".config" / "kalvor";
#endif
        }

    private:
        TestFolder folder { "studio-home" };

        void forgetStudioFolder() const
        {
#ifdef _WIN32
            std::error_code ignored;
            std::filesystem::remove_all (studioFolder(), ignored);
#endif
        }
    };

    /** Where a run started with this home writes its standard output and error. */
    inline std::filesystem::path outputFile (const std::filesystem::path& home)
    {
        return home / "studio-output.txt";
    }

    /** Starts the studio with a home folder of its own: the test's environment without its
        XDG folders, and the test display given the atoms a user's desktop has. */
    inline std::unique_ptr<SpawnedProcess> start (const StudioHome& home, const std::vector<std::string>& arguments = {})
    {
        std::vector<std::string> command { KALVOR_STUDIO_EXECUTABLE };
        command.insert (command.end(), arguments.begin(), arguments.end());

        provideWindowManagerAtoms();
        return std::make_unique<SpawnedProcess> (command,
                                                 SpawnedProcess::EnvironmentChanges { { "HOME", kalvor::studio::utf8Of (home.path()) }, { "XDG_CONFIG_HOME", std::nullopt } },
                                                 outputFile (home.path()));
    }
} // namespace kalvor::testsupport::studioexecutable
