#pragma once

#include "app/LogHistory.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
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
    level prefix (whatever the level filter says) and to spdlog's default logger. */
namespace studiolog
{
    namespace detail
    {
        template <typename... Args>
        void write (spdlog::level::level_enum level, const char* historyPrefix, fmt::format_string<Args...> pattern, Args&&... args)
        {
            const auto message = fmt::vformat (fmt::string_view (pattern), fmt::make_format_args (args...));
            LogHistory::getInstance().add (historyPrefix + message);
            spdlog::default_logger_raw()->log (level, spdlog::string_view_t (message));
        }
    } // namespace detail

    template <typename... Args>
    void debug (fmt::format_string<Args...> pattern, Args&&... args)
    {
        detail::write (spdlog::level::debug, "[debug]: ", pattern, std::forward<Args> (args)...);
    }

    template <typename... Args>
    void info (fmt::format_string<Args...> pattern, Args&&... args)
    {
        detail::write (spdlog::level::info, "[info]: ", pattern, std::forward<Args> (args)...);
    }

    template <typename... Args>
    void warn (fmt::format_string<Args...> pattern, Args&&... args)
    {
        detail::write (spdlog::level::warn, "[warn]: ", pattern, std::forward<Args> (args)...);
    }

    template <typename... Args>
    void error (fmt::format_string<Args...> pattern, Args&&... args)
    {
        detail::write (spdlog::level::err, "[error]: ", pattern, std::forward<Args> (args)...);
    }
} // namespace studiolog
