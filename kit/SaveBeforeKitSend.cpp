/*
 * Gates a kit send behind an optional save. Without saveFirst the selection goes straight to
 * continueSend. Otherwise saveKit receives a completion, and that completion resumes the send only
 * if the save succeeded and the owner component still exists.
 */
#include "kit/SaveBeforeKitSend.h"

namespace kalvor::studio
{
    void saveBeforeKitSend (juce::Component& owner,
                            bool saveFirst,
                            KitSendSelection selection,
                            std::function<void (std::function<void (bool)>)> saveKit,
                            std::function<void (KitSendSelection)> continueSend)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (! saveFirst)
        {
            if (continueSend)
                continueSend (std::move (selection));
            return;
        }

        // With saveFirst set but no saver, nothing happens: the send is dropped rather than made
        // unsaved.
        if (! saveKit)
            return;

        // The selection and continuation move into the completion, so they live as long as saveKit
        // keeps it. The SafePointer reads as null once the owner is deleted, which stops a late
        // completion from sending.
        saveKit ([safeOwner = juce::Component::SafePointer<juce::Component> (&owner),
                  selection = std::move (selection),
                  continueSend = std::move (continueSend)] (bool saved)
                 {
                     if (saved && safeOwner != nullptr && continueSend)
                         continueSend (selection); });
    }
} // namespace kalvor::studio
