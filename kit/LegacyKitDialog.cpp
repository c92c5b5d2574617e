/*
 * Shows the conversion question for a legacy kit and hands the answer to the caller's callbacks.
 * The box is built with two buttons and tied to the parent, then stored in the caller's box
 * holder. Its result callback owns both callbacks and a safe pointer to the parent, so it can tell
 * whether the parent still exists when the user answers.
 */
#include "kit/LegacyKitConversion.h"

namespace kitdocument
{
    void confirmMigration (juce::Component& parent,
                           kalvor::studio::ScopedMessageBox& box,
                           std::function<void()> convert,
                           std::function<void()> cancel)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::NoIcon)
                                 .withTitle ("Convert kit format?")
                                 .withMessage ("Each existing sound will become an instrument containing one articulation. Mappings will be left unassigned.\n\n"
                                               "Studio will save a backup of the original file, then update this kit. Older Studio versions cannot open the converted kit.")
                                 .withButton ("Convert")
                                 .withButton ("Cancel")
                                 .withAssociatedComponent (&parent);

        box = kalvor::studio::ScopedMessageBox::show (options,
                                                      [safeParent = juce::Component::SafePointer<juce::Component> (&parent),
                                                       convert = std::move (convert),
                                                       cancel = std::move (cancel)] (int result)
                                                      {
                                                          // A parent deleted while the box was open leaves the
                                                          // answer unused: neither callback runs.
                                                          if (safeParent == nullptr)
                                                              return;

                                                          // Only result 1 counts as Convert. A result of 1
                                                          // with an empty convert function falls through to
                                                          // cancel, as does every other result.
                                                          if (result == 1 && convert)
                                                              convert();
                                                          else if (cancel)
                                                              cancel();
                                                      });
    }
} // namespace kitdocument
