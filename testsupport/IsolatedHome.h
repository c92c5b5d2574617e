#pragma once

#include <filesystem>
#include <string>

namespace kalvor::testsupport
{
    /** Gives this process an empty home folder of its own, so that tests never read or write
        the real user's settings and parallel test processes never see each other's files.
        Returns the folder, which the caller removes at the end.

        On Linux: HOME, XDG_CONFIG_HOME and TMPDIR, and a silent ALSA device in .asoundrc.
        On Windows (under Wine): the profile of the user of its own that
        tools/windows/wine-run.sh gives the process, with TEMP and TMP inside it. */
    std::filesystem::path makeIsolatedHome();

    /** Gives what runs from now on an empty home folder of its own, made inside the process's
        home (`processHome`, from makeIsolatedHome) under `name`. A test program calls it
        before each test, so that no test finds what an earlier test of the same process
        left there. Only the first call of a process, before any other thread runs, may add
        an environment variable; this one only replaces values.

        On Windows the shell's folders follow the process's user, not the environment: the
        tests of one process share them, so each call first removes from the profile and
        its application data whatever was not there at the first call (the tests' own
        homes and links aside), and TEMP and TMP name the new home's tmp folder. Documents
        and Pictures are shared by every test process of the run (under Wine, links into
        the Wine session's home) and are left alone. */
    void moveToNewHome (const std::filesystem::path& processHome, const std::string& name);
} // namespace kalvor::testsupport
