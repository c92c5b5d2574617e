#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kalvor::testsupport
{
    /** Sets an environment variable (or removes it, for nullopt) while it lives, and puts
        back what was there. */
    class ScopedEnvironment
    {
    public:
        ScopedEnvironment (std::string name, const std::optional<std::string>& value);
        ~ScopedEnvironment();

        ScopedEnvironment (const ScopedEnvironment&) = delete;
        ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

    private:
        std::string name;
        std::optional<std::string> previous;
    };

    /** A user's home folder <parent>/<home> while it lives: HOME and XDG_CONFIG_HOME name it
        (and its ".config"), and its user-dirs.dirs makes <home>/<documents> the Documents
        folder. Names may hold any UTF-8 text, as a user's own folder names do. */
    class ScopedHome
    {
    public:
        ScopedHome (const std::filesystem::path& parent, const std::string& home, const std::string& documents);

        const std::filesystem::path folder, config, documents;

    private:
        ScopedEnvironment homeVariable, configVariable;
    };
} // namespace kalvor::testsupport
