/*
 * Seeds both random sources from fresh entropy and keeps the members' sample rate and largest
 * layer count up to date as hits are added.
 */
#include "sound/RoundRobinGroup.h"

#include "app/Logging.h"

RoundRobinGroup::RoundRobinGroup()
    : generator (std::random_device {}())
{
    random.setSeedRandomly();
}

void RoundRobinGroup::addMember (std::shared_ptr<FatSample> member)
{
    // Each new member overwrites the rate; removal leaves the rate and layer count as they were.
    sampleRate = static_cast<float> (member->sampleRate);
    maxLayerCount = std::max (maxLayerCount, member->layers.size());
    members.push_back (std::move (member));
}

void RoundRobinGroup::removeMember (int index)
{
    if (index < 0 || static_cast<std::size_t> (index) >= members.size())
    {
        studiolog::warn ("trying to remove a fatsample out of bound");
        return;
    }

    members.erase (members.begin() + index);
}
