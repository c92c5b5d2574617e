#include "app/CrashHooks.h"

namespace kalvor::studio::crash
{
    bool runCrashHelperIfRequested (const juce::String& commandLineParameters)
    {
        // Split as the helper does: blanks, tabs and line breaks, quoted parts kept whole.
        const auto tokens = juce::StringArray::fromTokens (commandLineParameters, true);
        return ! tokens.isEmpty() && tokens[0] == "--studio-crash-helper";
    }

    void initialise (const juce::String&)
    {
    }

    void finish()
    {
    }

    CrashReportNotifier::CrashReportNotifier (juce::Component&)
    {
    }

    CrashReportNotifier::~CrashReportNotifier() = default;
} // namespace kalvor::studio::crash
