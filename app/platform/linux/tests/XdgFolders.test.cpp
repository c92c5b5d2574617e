/*
 * Checks how the Linux folder lookups read the XDG environment and the user-dirs file.
 * applicationDataFolder takes XDG_CONFIG_HOME only when it is an absolute path, and otherwise uses
 * HOME/.config. documentsFolder and picturesFolder read .config/user-dirs.dirs under HOME,
 * expanding $HOME, and fall back to HOME/Documents and HOME/Pictures. Each test points HOME at a
 * fresh TestFolder through ScopedEnvironment, so the lookups see only what the test sets up, and
 * the guards restore the variables as they go out of scope.
 */
#include "app/platform/PlatformFolders.h"

#include "testsupport/TestFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace kalvor::studio;

namespace
{
    /** Sets an environment variable for one test and puts the old value back afterwards. */
    class ScopedEnvironment
    {
    public:
        ScopedEnvironment (const char* variableName, const char* value) : name (variableName)
        {
            // The old value is copied into a string now, because the pointer getenv returns need
            // not stay valid once setenv changes the variable.
            if (const char* old = std::getenv (name))
                previous = old;

            // A null value unsets the variable, so a test can check the case where it is absent
            // altogether; the 1 lets setenv overwrite a value that is already there.
            value != nullptr ? ::setenv (name, value, 1) : ::unsetenv (name);
        }

        ~ScopedEnvironment()
        {
            // A variable that was absent before is unset again rather than left empty, so later
            // tests still see it absent.
            previous ? ::setenv (name, previous->c_str(), 1) : ::unsetenv (name);
        }

    private:
        const char* name;
        // Empty when the variable was not set at all, which keeps "absent" apart from "set to an
        // empty string".
        std::optional<std::string> previous;
    };
} // namespace

TEST (XdgFolders, ApplicationDataFollowsXdgConfigHomeOrFallsBackToDotConfig)
{
    kalvor::testsupport::TestFolder home;
    ScopedEnvironment homeVariable ("HOME", home.path().c_str());

    {
        ScopedEnvironment config ("XDG_CONFIG_HOME", "/somewhere/config");
        EXPECT_EQ (platform::applicationDataFolder(), "/somewhere/config");
    }
    {
        // A relative value counts as unset, so the lookup falls back to HOME/.config just as it
        // does when the variable is missing.
        ScopedEnvironment config ("XDG_CONFIG_HOME", "relative/is/ignored");
        EXPECT_EQ (platform::applicationDataFolder(), home.path() / ".config");
    }
    {
        ScopedEnvironment config ("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ (platform::applicationDataFolder(), home.path() / ".config");
    }
}

TEST (XdgFolders, DocumentsAndPicturesComeFromUserDirsWithFallbacks)
{
    kalvor::testsupport::TestFolder home;
    ScopedEnvironment homeVariable ("HOME", home.path().c_str());
    // With XDG_CONFIG_HOME unset, the user-dirs file is looked for under HOME/.config, where the
    // test writes it below.
    ScopedEnvironment config ("XDG_CONFIG_HOME", nullptr);

    EXPECT_EQ (platform::documentsFolder(), home.path() / "Documents");
    EXPECT_EQ (platform::picturesFolder(), home.path() / "Pictures");

    // Once the file exists, the same calls read it: "$HOME/Dokumente" becomes the test's HOME plus
    // Dokumente, and an absolute value such as /media/pictures is used as written.
    kalvor::testsupport::writeFile (home.path() / ".config" / "user-dirs.dirs",
                                    "# written by xdg-user-dirs-update\n"
                                    "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                    "XDG_PICTURES_DIR=\"/media/pictures\"\n");

    EXPECT_EQ (platform::documentsFolder(), home.path() / "Dokumente");
    EXPECT_EQ (platform::picturesFolder(), "/media/pictures");
}
