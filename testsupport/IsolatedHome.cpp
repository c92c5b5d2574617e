// The Linux side of a test process's own home folder (IsolatedHome.h).
//
// The home folder's .asoundrc adds a silent ALSA device, "Silent test device" (ALSA's
// null PCM), so JUCE's own ALSA device type has something to open on machines without
// a sound card. It is not paced: its callbacks come as fast as the CPU allows. Tests
// that need real-time pacing use the device type of SilentAudioDevice.h, which offers
// a device of the same name.

#include "testsupport/IsolatedHome.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace kalvor::testsupport
{
    namespace
    {
        /** Fills an empty home folder and points HOME, XDG_CONFIG_HOME and TMPDIR into it. */
        void useHome (const std::filesystem::path& home)
        {
            std::filesystem::create_directories (home / ".config");
            std::filesystem::create_directories (home / "tmp");

            std::ofstream (home / ".asoundrc") << "pcm.kalvortest {\n"
                                                  "    type null\n"
                                                  "    hint { show on; description \"Silent test device\" }\n"
                                                  "}\n";

            ::setenv ("HOME", home.c_str(), 1);
            ::setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
            ::setenv ("TMPDIR", (home / "tmp").c_str(), 1);
        }
    } // namespace

    std::filesystem::path makeIsolatedHome()
    {
        const char* base = std::getenv ("TMPDIR");
        std::string pattern = std::string (base != nullptr && base[0] == '/' ? base : "/tmp") + "/kalvor-test-home-XXXXXX";

        if (::mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("mkdtemp");
            std::exit (2);
        }

        const std::filesystem::path home (pattern);
        useHome (home);
        return home;
    }

    void moveToNewHome (const std::filesystem::path& processHome, const std::string& name)
    {
        useHome (processHome / name);
    }
} // namespace kalvor::testsupport
