/*
 * Keeps the newest maxLines lines in one function-local static; add and snapshot share one mutex.
 */
#include "app/LogHistory.h"

LogHistory& LogHistory::getInstance()
{
    static LogHistory instance;
    return instance;
}

void LogHistory::add (const std::string& line)
{
    const std::scoped_lock lock (mutex);

    if (lines.size() >= maxLines)
        lines.pop_front();

    lines.push_back (line);
}

std::vector<std::string> LogHistory::snapshot() const
{
    const std::scoped_lock lock (mutex);
    return { lines.begin(), lines.end() };
}
