// DrumImporter: grouping hits into round robins by peak or RMS level.

#include "sound/DrumImporter.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
    /** Moves members to the group their rrShift points at (clamped to the groups that
    exist). A moved member's shift is cleared, so it moves once. */
    void applyRoundRobinShifts (DrumImporter::GroupList& groups)
    {
        // Index of the last group; with no groups it is -1 and the loop body never runs.
        const auto last = static_cast<int> (groups.size()) - 1;

        for (int i = 0; i <= last; ++i)
        {
            auto& group = *groups[static_cast<std::size_t> (i)];
            std::vector<int> moved;

            for (std::size_t m = 0; m < group.members.size(); ++m)
            {
                auto& member = group.members[m];

                if (member->rrShift == 0)
                    continue;

                // A positive shift points at a louder group further along the list. Example: four
                // groups, i = 1 and rrShift = 5 clamps to 3, while rrShift = -3 clamps to 0.
                const auto target = std::clamp (i + member->rrShift, 0, last);

                if (target == i)
                    continue;

                // Cleared before the move, so when the loop later reaches a target group further
                // on, the member is skipped there and stays.
                member->rrShift = 0;
                groups[static_cast<std::size_t> (target)]->addMember (member);
                moved.push_back (static_cast<int> (m));
            }

            // Removed from the highest index down, so each removal leaves the lower recorded
            // indices pointing at the right members.
            for (auto it = moved.rbegin(); it != moved.rend(); ++it)
                group.removeMember (*it);
        }
    }

    void sortByStart (std::vector<std::shared_ptr<FatSample>>& members)
    {
        std::sort (members.begin(), members.end(), [] (const auto& a, const auto& b)
                   { return a->start < b->start; });
    }
} // namespace

DrumImporter::GroupList DrumImporter::groupRoundRobins (FatSampleList& samples)
{
    // 1 selects RMS grouping; any other value uses the peak levels already stored on each sample.
    const bool byRms = roundRobinGrouping == 1;
    std::map<int, float> rmsByStart;
    float loudest = 0.0f;

    if (byRms)
    {
        // RMS is measured on the first track only, so this mode needs at least one track.
        auto& reference = *tracks->front();

        for (const auto& sample : samples)
            rmsByStart.emplace (sample->start, reference.chopRmsDb (sample->start, rmsWindowMs));

        // Only active samples raise the loudest level, with -100 as the floor. In peak mode it
        // stays 0, so the raw levels are used.
        loudest = -100.0f;

        for (const auto& sample : samples)
            if (sample->active)
                loudest = std::max (loudest, rmsByStart.at (sample->start));

        // Every chop, active or not, first gets its RMS relative to the loudest. Example: -12 dB
        // against a loudest of -4 gives -8. Grouped members are overwritten below.
        for (const auto& [position, rmsDb] : rmsByStart)
            setChopLevel (position, rmsDb - loudest);
    }

    // In peak mode, at() throws when a sample has no level for its reference layer.
    const auto levelOf = [&] (const FatSample& sample)
    {
        return byRms ? rmsByStart.at (sample.start) : sample.levels.at (sample.referenceLayer);
    };

    std::sort (samples.begin(), samples.end(), [&] (const auto& a, const auto& b)
               {
                   const auto levelA = levelOf (*a);
                   const auto levelB = levelOf (*b);
                   return levelA != levelB ? levelA > levelB : a->start < b->start; });

    // Widened through double as the separation setting always has been, so a stored
    // 2.0 stays exactly 2.0.
    const auto threshold = static_cast<float> (static_cast<double> (separationDb / 100.0f) * 100.0);

    GroupList groups;
    std::size_t cursor = 0;

    // Greedy pass: each active sample not yet taken leads a group and takes the following active
    // samples within the threshold of its own level. Example with a threshold of 2: levels -1,
    // -2.5 and -3.2 give the groups {-1, -2.5} and {-3.2}.
    while (cursor < samples.size())
    {
        const auto& leader = samples[cursor++];

        if (! leader->active)
            continue;

        const auto leaderLevel = levelOf (*leader);
        auto lowest = leaderLevel;
        auto group = std::make_unique<RoundRobinGroup>();
        group->addMember (leader);

        auto walk = cursor;

        for (; walk < samples.size(); ++walk)
        {
            const auto& candidate = samples[walk];

            if (! candidate->active)
                continue;

            const auto level = levelOf (*candidate);

            // The negated comparison also ends the group on a NaN difference. With a threshold of
            // 0, every active sample stands alone.
            if (! (threshold > std::abs (leaderLevel - level)))
                break;

            lowest = std::min (lowest, level);
            group->addMember (candidate);
        }

        // The sample that ended the walk is not consumed and leads the next group. Inactive
        // samples skipped inside the walk join no group.
        cursor = walk;
        group->maxDb = leaderLevel - loudest;
        group->minDb = lowest - loudest;
        sortByStart (group->members);
        groups.push_back (std::move (group));
    }

    // Quietest group first, which is the order the rrShift offsets count in.
    std::sort (groups.begin(), groups.end(), [] (const auto& a, const auto& b)
               { return a->maxDb < b->maxDb; });

    applyRoundRobinShifts (groups);

    // Empty groups are dropped only after the shifts, so the indices the shifts aim at stay fixed.
    groups.erase (std::remove_if (groups.begin(), groups.end(), [] (const auto& group)
                                  { return group->members.empty(); }),
                  groups.end());

    for (const auto& group : groups)
        for (const auto& member : group->members)
            setChopLevel (member->start, group->maxDb);

    // 0 means no limit. Otherwise, each group's latest-starting members beyond the limit are
    // deactivated and dropped. Example: a limit of 2 with starts 100, 300 and 500 drops 500.
    if (maxRoundRobins != 0)
    {
        for (auto& group : groups)
        {
            sortByStart (group->members);

            while (group->members.size() > static_cast<std::size_t> (maxRoundRobins))
            {
                group->members.back()->active = false;
                group->members.pop_back();
            }
        }
    }

    return groups;
}
