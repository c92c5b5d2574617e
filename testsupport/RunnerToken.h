#pragma once

// Under Wine a process now and then does not end after its program has returned from main.
// The runner (tools/windows/wine-run.sh) hands the program a token; the program's last
// line, with the token, tells the runner that it is done and with what status, so that the
// runner can end such a process without losing the result. The token is taken out of the
// environment as the program starts: a child the program starts (a crash helper, a writer
// to be killed) must not say it for its parent. Header only, for the test programs and the
// fuzz replays alike; nothing happens outside Windows.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kalvor::testsupport::runnertoken
{
#if defined(_WIN32)
    inline std::string take()
    {
        const char* token = std::getenv ("KALVOR_WINE_RUN_TOKEN");

        if (token == nullptr)
            return {};

        std::string taken (token);
        _putenv ("KALVOR_WINE_RUN_TOKEN=");
        return taken;
    }

    /** Taken once, as the program starts. */
    inline const std::string token = take();
#endif

    /** Says the program is done with the status, and hands the status back. */
    inline int sayEnded (int status)
    {
#if defined(_WIN32)
        if (! token.empty())
        {
            std::fprintf (stderr, "kalvor-test-program %s: ended with status %d\n", token.c_str(), status);
            std::fflush (stderr);
        }
#endif
        return status;
    }
} // namespace kalvor::testsupport::runnertoken
