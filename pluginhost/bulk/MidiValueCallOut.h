#pragma once

#include "pluginhost/bulk/MidiValuePopup.h"

#include <memory>

namespace kalvor::pluginhost
{
    /** The call-out box in which a MIDI value control shows its pop-up, seen through a weak
        reference: the framework owns the box and deletes it when it is dismissed (also by
        a click outside it). Message thread only. */
    class MidiValueCallOut
    {
    public:
        MidiValueCallOut() = default;

        /** Closes the box when it is still open. */
        ~MidiValueCallOut() { close(); }

        /** True while the box exists and is visible. */
        bool isOpen() const;

        /** Shows the pop-up in a box pointing at the anchor, inside the anchor's top-level
            component. */
        void open (juce::Component& anchor, std::unique_ptr<MidiValuePopup> popup);

        /** Disables the box, so that its pop-up reports nothing more, asks it to dismiss
            itself (which deletes the pop-up) and forgets it. */
        void close();

        /** The open box, or null. */
        juce::CallOutBox* getBox() const noexcept { return box.getComponent(); }

    private:
        juce::Component::SafePointer<juce::CallOutBox> box;

        JUCE_DECLARE_NON_COPYABLE (MidiValueCallOut)
    };
} // namespace kalvor::pluginhost
