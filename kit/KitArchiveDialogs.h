#pragma once

// The two boxes of an archive export: asking before an existing archive is replaced, and
// the closing report.

#include "app/ScopedMessageBox.h"

#include <functional>

namespace kalvor::studio
{
    /** Calls `answer` (false) at once when no archive is at the target; otherwise asks
        "Overwrite kit archive?" in a box kept by `box` and calls `answer` (true) only when
        the user chooses "Overwrite" while the owner still exists. Passes on what
        kitArchiveTargetExists throws. Message thread only. */
    void confirmKitExportOverwrite (juce::Component& owner,
                                    ScopedMessageBox& box,
                                    const juce::File& target,
                                    std::function<void (bool)> answer);

    /** Reports the end of an archive export in a box kept by `box`: "Kit exported" with
        "Show in Explorer" (which calls `showInExplorer` with the target) and "OK", or "Kit
        export failed" with "OK". A non-empty `detail` ends the message. Message thread. */
    void showKitExportResult (juce::Component& owner,
                              ScopedMessageBox& box,
                              const juce::File& target,
                              bool succeeded,
                              const juce::String& detail,
                              std::function<void (const juce::File&)> showInExplorer);
} // namespace kalvor::studio
