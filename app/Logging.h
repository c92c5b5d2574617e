#pragma once

#include "app/LogHistory.h"

#include <fmt/format.h>
#include <string>
#include <utility>

/** Sets the level of every spdlog logger ("debug", "info", "warn" or "error") and the
    studio's output pattern "[%l] %v" with "\r\n" line ends. An unknown name is
    reported and debug is used. */
void setLogLevel (const std::string& levelName);

/** The seam of the event channel: builds ["name", payload] and discards it, since
    nothing receives events in this version. */
void emitEvent (const std::string& name, const std::string& payload);

/** emitEvent under the name "log" with the payload {"message":"text"}. */
void emitLogEvent (const std::string& text);

/** The studio's own log sites: each line goes to the in-memory LogHistory with its
    level prefix (whatever the level filter says) and to spdlog's default logger.
    spdlog stays in Logging.cpp: on Windows its headers bring windows.h, whose macros
    would reach every source that logs. */
namespace studiolog
{
    enum class Level
    {
        debug,
        info,
        warn,
        error
    };

    namespace detail
    {
        void writeLine (Level level, const std::string& message);

        template <typename... Args>
        void write (Level level, fmt::format_string<Args...> pattern, Args&&... args)
        {
            writeLine (level, fmt::vformat (fmt::string_view (pattern), fmt::make_format_args (args...)));
        }
    } // namespace detail

    template <typename... Args>
    void debug (fmt::format_string<Args...> pattern, Args&&... args)
    {
        detail::write (Level::debug, pattern, std::forward<Args> (args)...);
    }

    template <typename... Args>
    void info (fmt::format_string<Args...> pattern, Args&&... args)
    {
        detail::write (Level::info, pattern, std::forward<Args> (args)...);
    }

    template <typename... Args>
    void warn (fmt::format_string<Args...> pattern, Args&&... args)
    {
        detail::write (Level::warn, pattern, std::forward<Args> (args)...);
    }

    template <typename... Args>
    void error (fmt::format_string<Args...> pattern, Args&&... args)
    {
        detail::write (Level::error, pattern, std::forward<Args> (args)...);
    }
} // namespace studiolog
