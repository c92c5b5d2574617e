#include "app/VBlankStandIn.h"

#include <set>
#include <vector>

namespace kalvor::studio
{
    namespace
    {
        /** About the pace of a display. */
        constexpr int intervalMs = 16;

        /** A window whose last vertical blank is older than this gets none. */
        constexpr juce::uint32 quietMs = 100;
    } // namespace

    struct VBlankStandIn::Watch : public juce::ComponentPeer::VBlankListener
    {
        explicit Watch (juce::uint32 now) : lastVBlank (now) {}

        void onVBlank() override { lastVBlank = juce::Time::getMillisecondCounter(); }

        juce::uint32 lastVBlank;
    };

    VBlankStandIn::VBlankStandIn()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        startTimer (intervalMs);
    }

    VBlankStandIn::~VBlankStandIn()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        stopTimer();

        // A window that is gone took its listeners along; the others let go of the watches.
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        {
            auto* peer = juce::ComponentPeer::getPeer (i);

            if (const auto found = watches.find (peer->getUniqueID()); found != watches.end())
                peer->removeVBlankListener (found->second.get());
        }
    }

    void VBlankStandIn::timerCallback()
    {
        const auto now = juce::Time::getMillisecondCounter();
        std::set<juce::uint32> windows;
        std::vector<juce::ComponentPeer*> quiet;

        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        {
            auto* peer = juce::ComponentPeer::getPeer (i);
            const auto id = peer->getUniqueID();
            windows.insert (id);

            auto& watch = watches[id];

            if (watch == nullptr)
            {
                watch = std::make_unique<Watch> (now);
                peer->addVBlankListener (watch.get());
            }
            else if (now - watch->lastVBlank > quietMs)
            {
                quiet.push_back (peer);
            }
        }

        std::erase_if (watches, [&windows] (const auto& entry)
                       { return windows.count (entry.first) == 0; });

        // Painting can deliver messages that close other windows.
        for (auto* peer : quiet)
            if (juce::ComponentPeer::isValidPeer (peer))
                peer->performAnyPendingRepaintsNow();
    }
} // namespace kalvor::studio
