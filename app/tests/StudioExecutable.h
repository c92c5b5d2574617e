#pragma once

#include "testsupport/DesktopWindows.h"
#include "testsupport/SpawnedProcess.h"

#include "app/Utf8Paths.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

/** Running the built studio executable as a user runs it, for the tests that start it. */
namespace kalvor::testsupport::studioexecutable
{
    inline constexpr const char* mainWindowTitle = "Kalvor Studio (2.2.3)";

    /** How long a test waits for a started studio's first window. Before it shows one, the
        studio hashes its own executable, which takes several seconds for a debug build
        even on an idle machine, and much longer beside a full test run on busy cores. */
    inline constexpr std::chrono::milliseconds startTimeout { std::chrono::minutes (2) };

    /** Where a run started with this home writes its standard output and error. */
    inline std::filesystem::path outputFile (const std::filesystem::path& home)
    {
        return home / "studio-output.txt";
    }

    /** Starts the studio with a home folder of its own: the test's environment without its
        XDG folders, and the test display given the atoms a user's desktop has. */
    inline std::unique_ptr<SpawnedProcess> start (const std::filesystem::path& home, const std::vector<std::string>& arguments = {})
    {
        std::vector<std::string> command { KALVOR_STUDIO_EXECUTABLE };
        command.insert (command.end(), arguments.begin(), arguments.end());

        provideWindowManagerAtoms();
        return std::make_unique<SpawnedProcess> (command,
                                                 SpawnedProcess::EnvironmentChanges { { "HOME", kalvor::studio::utf8Of (home) }, { "XDG_CONFIG_HOME", std::nullopt } },
                                                 outputFile (home));
    }

    /** True for the wait status of a run that exited by itself with that code. */
    inline bool exitedWith (const std::optional<int>& status, int code)
    {
        return status.has_value() && WIFEXITED (*status) && WEXITSTATUS (*status) == code;
    }

    /** True for the wait status of a run ended by that signal. */
    inline bool killedBy (const std::optional<int>& status, int signal)
    {
        return status.has_value() && WIFSIGNALED (*status) && WTERMSIG (*status) == signal;
    }
} // namespace kalvor::testsupport::studioexecutable
