#pragma once

#include <filesystem>

namespace kalvor::testsupport
{
    /** Gives this process an empty home folder of its own, so that tests never read or write
        the real user's settings and parallel test processes never see each other's files.
        Returns the folder, which the caller removes at the end.

        On Linux: HOME, XDG_CONFIG_HOME and TMPDIR, and a silent ALSA device in .asoundrc.
        On Windows (under Wine): the profile of the user of its own that
        tools/windows/wine-run.sh gives the process, with TEMP and TMP inside it. */
    std::filesystem::path makeIsolatedHome();
} // namespace kalvor::testsupport
