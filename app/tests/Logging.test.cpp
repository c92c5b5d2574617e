/*
 * Checks that LogHistory keeps only the last hundred lines, and that the level set by setLogLevel
 * filters what reaches the spdlog logger but not what the history records. CapturedLog swaps in a
 * logger that writes to a string, so exact output can be compared. Both the history and the level
 * are process-wide, so the tests read only the newest history lines and set the level back to
 * debug.
 */
#include "app/Logging.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sstream>

namespace
{
    /** Routes the default logger into a string for one test and restores it afterwards. */
    class CapturedLog
    {
    public:
        // The previous default logger is kept so the destructor can put it back. The new logger's
        // sink writes into this object's stream.
        CapturedLog() : previous (spdlog::default_logger())
        {
            auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt> (stream);
            spdlog::set_default_logger (std::make_shared<spdlog::logger> ("captured", sink));
        }

        ~CapturedLog() { spdlog::set_default_logger (previous); }

        std::string text() const { return stream.str(); }

    private:
        // The installed logger writes here. The destructor restores the previous logger in its
        // body, which runs before this stream is destroyed.
        std::ostringstream stream;
        std::shared_ptr<spdlog::logger> previous;
    };

    /** One line ending per line, the system's own. */
#if defined(_WIN32)
    const std::string eol = "\r\n";
#else
    const std::string eol = "\n";
#endif
} // namespace

TEST (LogHistory, KeepsExactlyTheLastHundredLines)
{
    auto& history = LogHistory::getInstance();

    for (int i = 1; i <= 101; ++i)
        history.add ("line " + std::to_string (i));

    const auto lines = history.snapshot();
    ASSERT_EQ (lines.size(), 100u);
    EXPECT_EQ (lines.front(), "line 2");
    EXPECT_EQ (lines.back(), "line 101");
}

// The logger writes "[warning]", while the history records the same call as "[warn]:".
TEST (Logging, WarnLevelFiltersTheLoggerButNotTheHistory)
{
    CapturedLog log;
    setLogLevel ("warn");

    studiolog::info ("quiet {}", 1);
    studiolog::warn ("loud {}", 2);

    EXPECT_EQ (log.text(), "[warning] loud 2" + eol); // setLogLevel's own info line is filtered too

    const auto lines = LogHistory::getInstance().snapshot();
    ASSERT_GE (lines.size(), 2u);
    EXPECT_EQ (lines[lines.size() - 2], "[info]: quiet 1");
    EXPECT_EQ (lines.back(), "[warn]: loud 2");

    setLogLevel ("debug");
}

// With a known level name, the captured text is just the level in brackets and the message, one
// line each, starting with setLogLevel's own info line.
TEST (Logging, EachLevelHasItsHistoryPrefix)
{
    CapturedLog log;
    setLogLevel ("debug");

    studiolog::debug ("d");
    studiolog::error ("e {}", "x");

    const auto lines = LogHistory::getInstance().snapshot();
    EXPECT_EQ (lines[lines.size() - 2], "[debug]: d");
    EXPECT_EQ (lines.back(), "[error]: e x");
    EXPECT_EQ (log.text(), "[info] logs level is set to: debug" + eol + "[debug] d" + eol + "[error] e x" + eol);
}

// An unknown name logs an error and sets the debug level. The info line still names the given
// text. The output keeps spdlog's default pattern, which includes the logger's name.
TEST (Logging, UnknownLevelNameFallsBackToDebugAndKeepsThePattern)
{
    CapturedLog log; // a fresh logger with spdlog's default pattern
    setLogLevel ("verbose");

    EXPECT_EQ (spdlog::get_level(), spdlog::level::debug);

    const auto text = log.text();
    EXPECT_NE (text.find ("[error] log level: verbose not recognised, going for debug"), std::string::npos) << text;
    EXPECT_NE (text.find ("[info] logs level is set to: verbose"), std::string::npos) << text;
#if ! defined(_WIN32)
    EXPECT_EQ (text.find ("\r\n"), std::string::npos) << "spdlog's default pattern ends lines with a plain line feed";
#endif
    EXPECT_NE (text.find ("] [captured] ["), std::string::npos) << "spdlog's default pattern names the logger";
}
