/*
 * Finds the user's home, configuration, documents and pictures folders following XDG conventions.
 * Environment variables count only when they hold absolute paths; home falls back to the password
 * database and then the temporary folder. Documents and pictures come from user-dirs.dirs in the
 * configuration folder, else from a fixed name under home.
 */
#include "app/platform/PlatformFolders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace kalvor::studio::platform
{
    namespace
    {
        std::filesystem::path absoluteEnvironmentPath (const char* name)
        {
            // An empty or relative value is treated as unset.
            if (const char* value = std::getenv (name); value != nullptr && value[0] == '/')
                return value;

            return {};
        }

        /** Reads one entry of ~/.config/user-dirs.dirs, where lines look like
            XDG_DOCUMENTS_DIR="$HOME/Documents". Only "$HOME/..." and absolute values
            are meaningful; anything else is ignored. */
        std::filesystem::path userDirectory (const std::string& key, const char* fallbackName)
        {
            const auto home = homeFolder();
            std::ifstream in (applicationDataFolder() / "user-dirs.dirs");
            std::string line;

            while (std::getline (in, line))
            {
                // Needs the key and "=" at the very start, so commented lines and longer keys are
                // skipped.
                if (line.rfind (key + "=", 0) != 0)
                    continue;

                auto value = line.substr (key.size() + 1);
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr (1, value.size() - 2);

                // E.g. "$HOME/Docs" becomes the home folder joined with "Docs".
                if (value.rfind ("$HOME/", 0) == 0)
                    return home / value.substr (6);

                // The first usable line wins; lines with other values are skipped and the search
                // goes on.
                if (! value.empty() && value.front() == '/')
                    return value;
            }

            // Also reached when the file cannot be opened, since the first getline fails.
            return home / fallbackName;
        }
    } // namespace

    std::filesystem::path homeFolder()
    {
        if (auto home = absoluteEnvironmentPath ("HOME"); ! home.empty())
            return home;

        if (const auto* entry = ::getpwuid (::getuid()); entry != nullptr && entry->pw_dir != nullptr)
            return entry->pw_dir;

        return std::filesystem::temp_directory_path();
    }

    std::filesystem::path applicationDataFolder()
    {
        if (auto configHome = absoluteEnvironmentPath ("XDG_CONFIG_HOME"); ! configHome.empty())
            return configHome;

        return homeFolder() / ".config";
    }

    std::filesystem::path documentsFolder()
    {
        return userDirectory ("XDG_DOCUMENTS_DIR", "Documents");
    }

    std::filesystem::path picturesFolder()
    {
        return userDirectory ("XDG_PICTURES_DIR", "Pictures");
    }
} // namespace kalvor::studio::platform
