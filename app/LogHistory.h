#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

/** The last lines logged by the studio's own log sites, kept in memory.

    A process-wide object: created on first use, lives until the process exits.
    Any thread may add to it.
*/
class LogHistory
{
public:
    static constexpr std::size_t maxLines = 100;

    static LogHistory& getInstance();

    /** Appends one formatted line, dropping the oldest when the history is full. */
    void add (const std::string& line);

    /** A copy of the lines, oldest first. */
    std::vector<std::string> snapshot() const;

private:
    LogHistory() = default;

    std::deque<std::string> lines;
    mutable std::mutex mutex;
};
