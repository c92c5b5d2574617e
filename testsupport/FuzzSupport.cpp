#include "testsupport/FuzzSupport.h"
#include "testsupport/IsolatedHome.h"

#include <cstdlib>
#include <fstream>
#include <juce_events/juce_events.h>
#include <spdlog/spdlog.h>
#include <string>

namespace kalvor::testsupport::fuzzing
{
    namespace
    {
        std::filesystem::path& home()
        {
            static std::filesystem::path folder;
            return folder;
        }

#if ! defined(_WIN32)
        void removeHome()
        {
            std::error_code ignored;
            std::filesystem::remove_all (home(), ignored);
        }
#endif

        void makeHome()
        {
            home() = makeIsolatedHome();

            // On Windows the home is the user's profile, whose Documents and Pictures are
            // links out of it (under Wine into a Unix home), and the mingw C++ library's
            // remove_all goes through links: the runner (tools/windows/wine-run.sh)
            // removes the profile once the process has ended, without following them.
#if ! defined(_WIN32)
            std::atexit (removeHome);
#endif
        }
    } // namespace

    void prepareProcess()
    {
        static const bool prepared = []
        {
            makeHome();
            spdlog::set_level (spdlog::level::off);

            // Kept for the whole process; its end tears JUCE down after the last input.
            static juce::ScopedJuceInitialiser_GUI juce;
            return true;
        }();

        (void) prepared;
    }

    std::pair<std::string_view, std::string_view> splitAtFirstZero (std::string_view input)
    {
        const auto zero = input.find ('\0');
        if (zero == std::string_view::npos)
            return { input, {} };

        return { input.substr (0, zero), input.substr (zero + 1) };
    }

    std::filesystem::path emptyFolder (const std::string_view& name)
    {
        const auto folder = home() / "work" / std::filesystem::path (name);
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
        std::filesystem::create_directories (folder);
        return folder;
    }

    void writeBytes (const std::filesystem::path& file, std::string_view bytes)
    {
        std::ofstream out (file, std::ios::binary | std::ios::trunc);
        out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    }
} // namespace kalvor::testsupport::fuzzing
