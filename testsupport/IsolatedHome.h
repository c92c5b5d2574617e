#pragma once

#include <filesystem>

namespace kalvor::testsupport
{
    /** Gives this process an empty home folder of its own, so that tests never read or write
        the real user's settings and parallel test processes never see each other's files.
        Returns the folder, which the caller removes at the end.

        On Linux: HOME, XDG_CONFIG_HOME and TMPDIR, and a silent ALSA device in .asoundrc
        (see TestProgram.cpp). On Windows: the shell folders the studio asks for
        (application data, Documents, Pictures) through a registry view of this process's
        own, and TEMP, TMP, USERPROFILE, APPDATA and LOCALAPPDATA. */
    std::filesystem::path makeIsolatedHome();
} // namespace kalvor::testsupport
