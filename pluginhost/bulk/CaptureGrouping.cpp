/*
 * Groups bulk capture rows into mappings and edits those groups. A row's key comes from its
 * explicit mapping group id, or else from its pad name and trimmed articulation. Rows with neither
 * stand alone. Groups are rebuilt from the rows on every query, so the editing functions only
 * change row fields and the grouping follows from them. assignControllerValues gives a mapping's
 * rows distinct controller values, spreads new ones out, and respaces up to 50 rows evenly when
 * the resulting ranges would be too narrow.
 */
#include "pluginhost/bulk/CaptureGrouping.h"
#include "app/TextCase.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>

namespace kalvor::pluginhost::capturegrouping
{
    namespace
    {
        constexpr int controllerValueCount = 128;

        // More rows than this cannot all get controller ranges at least 2 % wide.
        constexpr int largestEvenlySpacedMapping = 50;

        // The length prefix keeps keys for different pads apart even when a pad name contains ':'.
        // For example, pad "Snare" with articulation "rim" gives "5:snare:mapped:rim".
        juce::String padKey (const juce::String& padName, const juce::String& trimmedArticulation)
        {
            const auto pad = textcase::lowerCase (padName.trim());
            return juce::String (pad.length()) + ":" + pad + ":mapped:" + trimmedArticulation;
        }

        bool isValidIndex (const std::vector<BulkCaptureInstrument>& rows, int row)
        {
            return row >= 0 && static_cast<size_t> (row) < rows.size();
        }

        bool isExplicitGroupKey (const juce::String& key)
        {
            return key.startsWith ("group:");
        }

        // All groups are rebuilt on each call, so the result reflects the rows' current fields. An
        // out-of-range row is in no group.
        std::optional<Group> groupOf (const std::vector<BulkCaptureInstrument>& rows, int row)
        {
            for (auto& group : buildGroups (rows))
                if (std::find (group.rows.begin(), group.rows.end(), row) != group.rows.end())
                    return std::move (group);

            return std::nullopt;
        }

        juce::String newMappingGroupId()
        {
            // juce::Uuid's string form: its 16 bytes as 32 lower-case hexadecimal digits.
            return juce::Uuid().toString();
        }

        /** The free value farthest from every taken one (lowest on a tie), or none when all
            are taken. */
        std::optional<int> farthestFreeValue (const std::array<bool, controllerValueCount>& taken)
        {
            std::optional<int> best;
            int bestDistance = -1;

            for (int value = 0; value < controllerValueCount; ++value)
            {
                if (taken[(size_t) value])
                    continue;

                // With nothing taken, every value keeps distance 128 and 0 wins. With {0, 127}
                // taken, both 63 and 64 are at distance 63, and 63 wins.
                int distance = controllerValueCount;

                for (int other = 0; other < controllerValueCount; ++other)
                    if (taken[(size_t) other])
                        distance = std::min (distance, std::abs (value - other));

                if (distance > bestDistance)
                {
                    best = value;
                    bestDistance = distance;
                }
            }

            return best;
        }

        // A throw from controllerRangesFromValues means the ranges are too narrow. The ranges it
        // builds are discarded.
        bool valuesGiveWideEnoughRanges (const std::array<bool, controllerValueCount>& taken)
        {
            std::vector<int> values;

            for (int value = 0; value < controllerValueCount; ++value)
                if (taken[(size_t) value])
                    values.push_back (value);

            try
            {
                controllerRangesFromValues (values);
                return true;
            }
            catch (const std::exception&)
            {
                return false;
            }
        }

        /** Strictly increasing values for n rows whose controller-range boundaries fall
            exactly on the even split's, each value as close as it can be to the centre of
            its even range; none when no such values exist. A dynamic programme over rows
            and values. */
        std::optional<std::vector<int>> evenlySpacedValues (int n)
        {
            constexpr auto unreachable = std::numeric_limits<long long>::max();

            // Returns 2n times the distance from value to the centre of row's even range,
            // (2*row+1)*127/(2n), kept in integers. For n = 2, row 0's centre is 31.75, and value
            // 32 costs |128 - 127| = 1.
            const auto costOf = [n] (int row, int value)
            { return (long long) std::abs (2 * n * value - (2 * row + 1) * 127); };

            // The boundary rule of controllerRangesFromValues and the even split's boundary.
            const auto boundary = [] (int lower, int upper)
            { return (50 * (lower + upper) + 63) / 127; };
            // Boundary k of the even split of 0..100 into n parts, rounded. For n = 3, k = 1 gives
            // (1 + 100) / 3 = 33.
            const auto evenBoundary = [n] (int k)
            { return (n / 2 + 100 * k) / n; };

            // cost[row][value] is the cheapest total for rows 0..row with that row on value. It is
            // unreachable when no valid prefix ends there.
            std::vector<std::array<long long, controllerValueCount>> cost ((size_t) n);
            std::vector<std::array<int, controllerValueCount>> previous ((size_t) n);

            for (int value = 0; value < controllerValueCount; ++value)
                cost[0][(size_t) value] = costOf (0, value);

            for (int row = 1; row < n; ++row)
            {
                for (int value = 0; value < controllerValueCount; ++value)
                {
                    auto best = unreachable;
                    int bestPrevious = -1;

                    // Only lower values are tried for the previous row, which keeps the values
                    // strictly increasing.
                    for (int lower = 0; lower < value; ++lower)
                    {
                        const auto before = cost[(size_t) row - 1][(size_t) lower];

                        // A pair of values is allowed only when its boundary lands exactly on the
                        // even split's boundary.
                        if (before != unreachable && boundary (lower, value) == evenBoundary (row) && before < best)
                        {
                            best = before;
                            bestPrevious = lower;
                        }
                    }

                    cost[(size_t) row][(size_t) value] = best == unreachable ? unreachable : best + costOf (row, value);
                    previous[(size_t) row][(size_t) value] = bestPrevious;
                }
            }

            const auto& last = cost[(size_t) n - 1];
            // min_element returns the lowest value among equal costs.
            const auto cheapest = std::min_element (last.begin(), last.end());

            if (*cheapest == unreachable)
                return std::nullopt;

            std::vector<int> values ((size_t) n);
            values[(size_t) n - 1] = (int) std::distance (last.begin(), cheapest);

            // Walks previous back from the last row's value to recover the whole sequence.
            for (int row = n - 1; row > 0; --row)
                values[(size_t) row - 1] = previous[(size_t) row][(size_t) values[(size_t) row]];

            return values;
        }
    } // namespace

    // An explicit mapping group comes first; otherwise the key comes from the row's own name and
    // articulation. An empty key means the row is grouped with nothing.
    juce::String groupKey (const BulkCaptureInstrument& row)
    {
        if (row.mappingGroup.isNotEmpty())
            return "group:" + row.mappingGroup;

        const auto articulation = row.articulation.trim();
        return articulation.isNotEmpty() ? padKey (row.name, articulation) : juce::String();
    }

    // Unlike groupKey, this checks the articulation before the group id and uses the destination
    // pad name.
    juce::String mappingKey (const BulkCaptureInstrument& row)
    {
        const auto articulation = row.articulation.trim();

        if (articulation.isNotEmpty())
            return padKey (row.destinationPadName(), articulation);

        return row.mappingGroup.isNotEmpty() ? "group:" + row.mappingGroup : juce::String();
    }

    // Groups appear in order of their first row, and each group lists its rows in order. Each row
    // with an empty key gets a group of its own.
    std::vector<Group> buildGroups (const std::vector<BulkCaptureInstrument>& rows)
    {
        std::vector<Group> groups;
        std::map<juce::String, size_t> groupOfKey;

        for (size_t index = 0; index < rows.size(); ++index)
        {
            auto key = groupKey (rows[index]);

            if (key.isNotEmpty())
            {
                if (const auto found = groupOfKey.find (key); found != groupOfKey.end())
                {
                    groups[found->second].rows.push_back ((int) index);
                    continue;
                }

                groupOfKey.emplace (key, groups.size());
            }

            groups.push_back ({ std::move (key), { (int) index } });
        }

        return groups;
    }

    // Groups come out in order of their first row, and rows keep their order inside each group.
    void orderRowsByGroup (std::vector<BulkCaptureInstrument>& rows)
    {
        std::vector<BulkCaptureInstrument> ordered;
        ordered.reserve (rows.size());

        for (const auto& group : buildGroups (rows))
        {
            for (const auto index : group.rows)
            {
                auto row = rows[(size_t) index];

                // A lone row without an explicit group has its leftover group id and name cleared.
                if (group.rows.size() == 1 && ! isExplicitGroupKey (group.key))
                {
                    row.mappingGroup = {};
                    row.mappingGroupName = {};
                }

                ordered.push_back (std::move (row));
            }
        }

        rows = std::move (ordered);
    }

    // Gives every row in the row's group one id and the row's destination pad name. The id is the
    // row's existing id or a new one. Returns an empty string when the row is in no group.
    juce::String ensureMappingGroup (std::vector<BulkCaptureInstrument>& rows, int row)
    {
        const auto group = groupOf (rows, row);

        if (! group.has_value())
            return {};

        const auto& source = rows[(size_t) row];
        const auto id = source.mappingGroup.isNotEmpty() ? source.mappingGroup : newMappingGroupId();
        const auto padName = source.destinationPadName();

        for (const auto index : group->rows)
        {
            rows[(size_t) index].mappingGroup = id;
            rows[(size_t) index].mappingGroupName = padName;
        }

        return id;
    }

    bool setGroupPadName (std::vector<BulkCaptureInstrument>& rows, int row, const juce::String& padName)
    {
        // Returns false for a bad index or an unchanged name.
        if (! isValidIndex (rows, row) || rows[(size_t) row].destinationPadName() == padName)
            return false;

        // The group gets a shared id first, so the new name reaches every row that carries that
        // id.
        const auto id = ensureMappingGroup (rows, row);

        for (auto& each : rows)
            if (each.mappingGroup == id)
                each.mappingGroupName = padName;

        return true;
    }

    bool setMappingArticulation (std::vector<BulkCaptureInstrument>& rows, int row, const juce::String& articulation)
    {
        if (! isValidIndex (rows, row) || rows[(size_t) row].articulation == articulation)
            return false;

        const auto group = groupOf (rows, row);
        jassert (group.has_value());

        // A lone row without an explicit group only changes its own articulation, and no id is
        // created.
        if (group->rows.size() >= 2 || isExplicitGroupKey (group->key))
            ensureMappingGroup (rows, row);

        // Uses the group found before the change, so all former members move together even though
        // their keys change.
        for (const auto index : group->rows)
            rows[(size_t) index].articulation = articulation;

        return true;
    }

    bool moveRowIntoMapping (std::vector<BulkCaptureInstrument>& rows, int moving, int target)
    {
        if (! isValidIndex (rows, moving) || ! isValidIndex (rows, target) || moving == target)
            return false;

        const auto movingKey = groupKey (rows[(size_t) moving]);

        // Moving a row within its own group does nothing.
        if (movingKey.isNotEmpty() && movingKey == groupKey (rows[(size_t) target]))
            return false;

        // The target's group gets its id before the moving row copies the id, group name and
        // articulation.
        const auto id = ensureMappingGroup (rows, target);
        auto& joining = rows[(size_t) moving];
        const auto& host = rows[(size_t) target];
        joining.mappingGroup = id;
        joining.mappingGroupName = host.mappingGroupName;
        joining.articulation = host.articulation;

        // After the copy, the moving row has the same key as the host, so the rebuilt group below
        // includes it.
        const auto targetKey = groupKey (host);

        for (const auto& group : buildGroups (rows))
        {
            if (group.key != targetKey)
                continue;

            auto members = group.rows;
            members.erase (std::remove (members.begin(), members.end(), moving), members.end());
            // The moving row goes last, so existing members keep their values first and the moving
            // row is reassigned if its value clashes.
            members.push_back (moving);
            assignControllerValues (rows, members);
            break;
        }

        return true;
    }

    bool detachRow (std::vector<BulkCaptureInstrument>& rows, int row)
    {
        // A row alone in an implicit group has nothing to leave, and an out-of-range row matches
        // no group; both return false.
        for (const auto& group : buildGroups (rows))
        {
            if (group.rows.size() == 1 && ! isExplicitGroupKey (group.key))
                continue;

            if (std::find (group.rows.begin(), group.rows.end(), row) != group.rows.end())
            {
                auto& detached = rows[(size_t) row];
                // With no articulation or group fields the row's key is empty, so it stands alone.
                detached.articulation = {};
                detached.mappingGroup = {};
                detached.mappingGroupName = {};
                return true;
            }
        }

        return false;
    }

    void assignControllerValues (std::vector<BulkCaptureInstrument>& rows, const std::vector<int>& indices)
    {
        // Rows without a controller value are left out entirely.
        std::vector<int> valued;

        for (const auto index : indices)
            if (isValidIndex (rows, index) && rows[(size_t) index].controllerValue.has_value())
                valued.push_back (index);

        std::array<bool, controllerValueCount> taken {};
        std::vector<int> needingValue;

        for (const auto index : valued)
        {
            const auto value = *rows[(size_t) index].controllerValue;

            // Out-of-range values and repeats after the first holder need a new value. For
            // example, values {10, 10, 200} keep the first 10 and reassign the other two.
            if (value < 0 || value >= controllerValueCount || taken[(size_t) value])
                needingValue.push_back (index);
            else
                taken[(size_t) value] = true;
        }

        if (needingValue.empty())
            return;

        for (const auto index : needingValue)
        {
            // When all 128 values are taken, the row keeps its old value.
            if (const auto value = farthestFreeValue (taken))
            {
                rows[(size_t) index].controllerValue = *value;
                taken[(size_t) *value] = true;
            }
        }

        // The values are kept when their ranges are wide enough. Past 50 rows, no even spacing is
        // tried.
        if (valuesGiveWideEnoughRanges (taken) || valued.size() > (size_t) largestEvenlySpacedMapping)
            return;

        // If no even spacing exists, the values from above stay. Otherwise the values are assigned
        // in the order of indices, not by their old values.
        if (const auto spaced = evenlySpacedValues ((int) valued.size()))
            for (size_t k = 0; k < valued.size(); ++k)
                rows[(size_t) valued[k]].controllerValue = (*spaced)[k];
    }
} // namespace kalvor::pluginhost::capturegrouping
