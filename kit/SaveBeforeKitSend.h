#pragma once

#include <cstdint>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>
#include <vector>

namespace kalvor::studio
{
    /** The instruments to send (their indices), or no value for the whole kit. */
    using KitSendSelection = std::optional<std::vector<std::uint64_t>>;

    /** The gate in front of sending a kit or a selection to the module: a kit that still
        lives in the drafts folder (`saveFirst`) is saved first through `saveKit`, which
        calls its completion with true once the kit is saved. The send continues only then
        and only while `owner` still exists; a cancelled or failed save abandons it. Without
        `saveFirst` the send continues at once. Message thread only. */
    void saveBeforeKitSend (juce::Component& owner,
                            bool saveFirst,
                            KitSendSelection selection,
                            std::function<void (std::function<void (bool saved)>)> saveKit,
                            std::function<void (KitSendSelection)> continueSend);
} // namespace kalvor::studio
