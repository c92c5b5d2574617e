#pragma once

namespace kalvor::pluginhost
{
    /** Throws std::logic_error "<subject> <operation> must run on the JUCE message thread"
        when a message manager exists and the calling thread is not its message thread.
        Without a message manager the check passes. */
    void requireMessageThread (const char* subject, const char* operation);
} // namespace kalvor::pluginhost
