/*
 * Shows the two message boxes of a kit archive export: one asks before an existing archive is
 * overwritten, and one reports how the export ended. Each box is kept in the caller's
 * ScopedMessageBox and answers through a callback. The callback holds a SafePointer to the owner,
 * so a click that arrives after the owning component is deleted calls nothing.
 */
#include "kit/KitArchiveDialogs.h"

#include "kit/KitArchive.h"

namespace kalvor::studio
{
    void confirmKitExportOverwrite (juce::Component& owner,
                                    ScopedMessageBox& box,
                                    const juce::File& target,
                                    std::function<void (bool)> answer)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (! kitArchiveTargetExists (target))
        {
            // When no archive exists, the answer is given at once without a box. false here means
            // there was nothing to confirm.
            if (answer)
                answer (false);
            return;
        }

        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle ("Overwrite kit archive?")
                                 .withMessage ("A kit archive already exists at:\n" + target.getFullPathName() + "\n\nDo you want to overwrite it?")
                                 .withButton ("Overwrite")
                                 .withButton ("Cancel")
                                 .withAssociatedComponent (&owner);

        // Only a result of 1, the Overwrite choice, calls answer. Cancel, closing the box or a
        // deleted owner call nothing at all, so a caller that waits for false never hears back.
        box = ScopedMessageBox::show (options,
                                      [safeOwner = juce::Component::SafePointer<juce::Component> (&owner),
                                       answer = std::move (answer)] (int result)
                                      {
                                          if (result == 1 && safeOwner != nullptr && answer)
                                              answer (true);
                                      });
    }

    void showKitExportResult (juce::Component& owner,
                              ScopedMessageBox& box,
                              const juce::File& target,
                              bool succeeded,
                              const juce::String& detail,
                              std::function<void (const juce::File&)> showInExplorer)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        auto message = succeeded ? "Saved to:\n" + target.getFullPathName()
                                 : "No archive was created.\n\nDestination:\n" + target.getFullPathName();
        // The detail follows a blank line. A failure to "C:\k.kit-zip" with the detail "Disk full"
        // reads "No archive was created.", a blank line, "Destination:", the path, a blank line,
        // then "Disk full".
        if (detail.isNotEmpty())
            message << "\n\n"
                    << detail;

        auto options = juce::MessageBoxOptions()
                           .withIconType (succeeded ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon)
                           .withTitle (succeeded ? "Kit exported" : "Kit export failed")
                           .withMessage (message)
                           .withAssociatedComponent (&owner);

        options = succeeded ? options.withButton ("Show in Explorer").withButton ("OK") : options.withButton ("OK");

        box = ScopedMessageBox::show (options,
                                      [safeOwner = juce::Component::SafePointer<juce::Component> (&owner),
                                       target,
                                       succeeded,
                                       showInExplorer = std::move (showInExplorer)] (int result)
                                      {
                                          // The check on succeeded is needed because a failure box
                                          // has only "OK", and that button may also produce result
                                          // 1.
                                          if (succeeded && result == 1 && safeOwner != nullptr && showInExplorer)
                                              showInExplorer (target);
                                      });
    }
} // namespace kalvor::studio
