#include "app/Logging.h"

#include <algorithm>
#include <array>
#include <spdlog/details/os.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/spdlog.h>
#include <utility>

void setLogLevel (const std::string& levelName)
{
    static constexpr std::array<std::pair<const char*, spdlog::level::level_enum>, 4> levels { {
        { "debug", spdlog::level::debug },
        { "info", spdlog::level::info },
        { "warn", spdlog::level::warn },
        { "error", spdlog::level::err },
    } };

    const auto found = std::find_if (levels.begin(), levels.end(), [&] (const auto& entry)
                                     { return levelName == entry.first; });

    if (found == levels.end())
    {
        spdlog::error ("log level: {} not recognised, going for debug", levelName);
        spdlog::set_level (spdlog::level::debug);
    }
    else
    {
        spdlog::set_level (found->second);

        // Each line ends with the system's one line ending (CR LF on Windows, LF on Linux):
        // the sinks write their bytes as they are, so a CR LF written on Linux stays a
        // stray carriage return in every terminal and file.
        spdlog::set_formatter (std::make_unique<spdlog::pattern_formatter> ("[%l] %v", spdlog::pattern_time_type::local, spdlog::details::os::default_eol));
    }

    spdlog::info ("logs level is set to: {}", levelName);
}

void emitEvent (const std::string& name, const std::string& payload)
{
    const auto event = fmt::format ("[\"{}\", {}]", name, payload);
    (void) event;
}

void emitLogEvent (const std::string& text)
{
    emitEvent ("log", fmt::format ("{{\"message\":\"{}\"}}", text));
}

void studiolog::detail::writeLine (Level level, const std::string& message)
{
    struct LevelNames
    {
        spdlog::level::level_enum spdlogLevel;
        const char* historyPrefix;
    };

    static constexpr std::array<LevelNames, 4> names { {
        { spdlog::level::debug, "[debug]: " },
        { spdlog::level::info, "[info]: " },
        { spdlog::level::warn, "[warn]: " },
        { spdlog::level::err, "[error]: " },
    } };

    const auto& entry = names[static_cast<size_t> (level)];
    LogHistory::getInstance().add (entry.historyPrefix + message);
    spdlog::default_logger_raw()->log (entry.spdlogLevel, spdlog::string_view_t (message));
}
