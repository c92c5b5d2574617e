/*
 * Holds a weak handle to a framework-owned call-out box, so a control can ask whether its pop-up
 * is open and can close it.
 */
#include "pluginhost/bulk/MidiValueCallOut.h"

namespace kalvor::pluginhost
{
    bool MidiValueCallOut::isOpen() const
    {
        return box != nullptr && box->isVisible();
    }

    void MidiValueCallOut::open (juce::Component& anchor, std::unique_ptr<MidiValuePopup> popup)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto* topLevel = anchor.getTopLevelComponent();
        const auto area = topLevel->getLocalArea (&anchor, anchor.getLocalBounds());
        box = &juce::CallOutBox::launchAsynchronously (std::move (popup), area, topLevel);
    }

    void MidiValueCallOut::close()
    {
        if (box == nullptr)
            return;

        // Disabled first: the pop-up's setValue checks isEnabled, which includes its parents, so
        // it reports nothing before deletion.
        box->setEnabled (false);
        box->dismiss();
        box = nullptr;
    }
} // namespace kalvor::pluginhost
