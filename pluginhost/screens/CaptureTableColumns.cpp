/*
 * Lays out the columns of a capture table from three vectors indexed by column: specs,
 * user-dragged widths (0 meaning automatic) and visibility. Fixed columns, and flexible ones the
 * user has resized, take their user or preferred width, never below their minimum. Unresized
 * flexible columns split whatever width is left. getCellBounds produces the per-column rectangles,
 * and getDividerX, getColumnBounds and findColumnBorder all work from that list. ResizableHeader
 * uses them to draw dividers and hit-test drags.
 */
#include "pluginhost/screens/CaptureTable.h"

#include <algorithm>
#include <cstdlib>

namespace kalvor::pluginhost::capturetable
{
    namespace
    {
        /** Horizontal space between two cells, and the row's margin on either side. */
        constexpr int cellGap = 6;
        // Applied on both sides, so a row loses 8 pixels of usable width.
        constexpr int rowMargin = 4;
        /** A divider counts as hit while the mouse is less than this far away. */
        constexpr int borderHitDistance = 6;
    } // namespace

    // All three vectors share one length, so any index that passes isValid addresses each of them.
    Columns::Columns (std::vector<ColumnSpec> columnSpecs)
        : specs (std::move (columnSpecs)),
          userWidths (specs.size(), 0),
          visibleColumns (specs.size(), true)
    {
    }

    const ColumnSpec& Columns::getSpec (int column) const
    {
        // at() throws on a bad index once the assertion is compiled out.
        jassert (isValid (column));
        return specs.at (static_cast<std::size_t> (column));
    }

    void Columns::setPreferredWidth (int column, int width)
    {
        jassert (isValid (column));
        // An out-of-range column is ignored in release builds.
        if (isValid (column))
            specs[static_cast<std::size_t> (column)].preferredWidth = width;
    }

    int Columns::getUserWidth (int column) const
    {
        // An invalid column reads as automatic width.
        return isValid (column) ? userWidths[static_cast<std::size_t> (column)] : 0;
    }

    void Columns::setUserWidth (int column, int width)
    {
        jassert (isValid (column));
        if (isValid (column))
            userWidths[static_cast<std::size_t> (column)] = std::max (0, width);
    }

    bool Columns::isColumnVisible (int column) const
    {
        return isValid (column) && visibleColumns[static_cast<std::size_t> (column)];
    }

    void Columns::setColumnVisible (int column, bool shouldBeVisible)
    {
        jassert (isValid (column));
        if (isValid (column))
            visibleColumns[static_cast<std::size_t> (column)] = shouldBeVisible;
    }

    // A user width of at least 1 overrides the preferred width; the minimum floors both. For the
    // spec {64, 44}, a user width of 30 gives 44 and no user width gives 64. A flexible spec has
    // preferred width 0, so it gets its minimum.
    int Columns::getFixedWidth (int column) const
    {
        const auto& spec = getSpec (column);
        const auto userWidth = getUserWidth (column);

        if (userWidth >= 1)
            return std::max (spec.minimumWidth, userWidth);

        return std::max (spec.minimumWidth, spec.preferredWidth);
    }

    int Columns::countVisible() const
    {
        return static_cast<int> (std::count (visibleColumns.begin(), visibleColumns.end(), true));
    }

    int Columns::getPreferredWidth() const
    {
        auto width = 2 * rowMargin;

        for (int column = 0; column < getNumColumns(); ++column)
        {
            if (! isColumnVisible (column))
                continue;

            const auto& spec = getSpec (column);
            // An unresized flexible column counts only its minimum here. For outputTableColumns
            // with all columns shown: fixed 651 + flexible 280 + margins 8 + nine gaps of 54 =
            // 993.
            width += spec.flexible && getUserWidth (column) < 1 ? spec.minimumWidth : getFixedWidth (column);
        }

        const auto visible = countVisible();
        // Gaps fall only between visible columns, so one visible column adds none.
        if (visible >= 2)
            width += cellGap * (visible - 1);

        return width;
    }

    std::vector<juce::Rectangle<int>> Columns::getCellBounds (juce::Rectangle<int> row) const
    {
        const auto insetX = row.getX() + rowMargin;
        // A row narrower than its margins yields a zero width instead of a negative one.
        const auto insetWidth = std::max (0, row.getWidth() - 2 * rowMargin);
        const auto height = std::max (0, row.getHeight());

        std::vector<int> widths (specs.size(), 0);
        std::vector<int> freeColumns;
        auto sum = 0;

        for (int column = 0; column < getNumColumns(); ++column)
        {
            if (! isColumnVisible (column))
                continue;

            // Once resized, a flexible column is sized like a fixed one and no longer shares the
            // leftover width.
            if (getSpec (column).flexible && getUserWidth (column) < 1)
            {
                freeColumns.push_back (column);
                continue;
            }

            widths[static_cast<std::size_t> (column)] = getFixedWidth (column);
            sum += widths[static_cast<std::size_t> (column)];
        }

        if (! freeColumns.empty())
        {
            // The leftover is clamped at 0 when the fixed columns already overflow the row; each
            // flexible column then takes its minimum, and the cells run past the row's right edge.
            const auto freeWidth = std::max (0, insetWidth - cellGap * (countVisible() - 1) - sum);
            const auto count = static_cast<int> (freeColumns.size());
            const auto share = freeWidth / count;

            // The remainder of the division goes to the last flexible column.
            for (int i = 0; i < count; ++i)
            {
                const auto column = freeColumns[static_cast<std::size_t> (i)];
                // With a leftover of 301 and two flexible columns, share is 150 and the last one
                // gets 151.
                const auto given = i == count - 1 ? freeWidth - share * (count - 1) : share;
                widths[static_cast<std::size_t> (column)] = std::max (getSpec (column).minimumWidth, given);
            }
        }

        std::vector<juce::Rectangle<int>> cells;
        cells.reserve (specs.size());
        auto x = insetX;

        for (int column = 0; column < getNumColumns(); ++column)
        {
            if (! isColumnVisible (column))
            {
                // A hidden column gets an empty rectangle, which keeps cells indexed by column; x
                // does not advance.
                cells.emplace_back();
                continue;
            }

            const auto width = widths[static_cast<std::size_t> (column)];
            cells.emplace_back (x, row.getY(), width, height);
            x += width + cellGap;
        }

        return cells;
    }

    int Columns::getDividerX (int column, const std::vector<juce::Rectangle<int>>& cells) const
    {
        if (! isColumnVisible (column) || static_cast<std::size_t> (column) >= cells.size())
            return -1;

        // The divider sits 3 pixels inside the next visible cell, so it lands in the gap's far
        // side rather than on the column's own edge.
        for (auto next = column + 1; next < getNumColumns() && static_cast<std::size_t> (next) < cells.size(); ++next)
            if (isColumnVisible (next))
                return cells[static_cast<std::size_t> (next)].getX() + 3;

        // The last visible column has no neighbour, so its divider goes 4 pixels inside its own
        // right edge.
        const auto& cell = cells[static_cast<std::size_t> (column)];
        return cell.getRight() - 4;
    }

    juce::Rectangle<int> Columns::getColumnBounds (int column, const std::vector<juce::Rectangle<int>>& cells) const
    {
        if (! isColumnVisible (column) || static_cast<std::size_t> (column) >= cells.size())
            return {};

        const auto& cell = cells[static_cast<std::size_t> (column)];
        const auto left = cell.getX() + 3;
        // The title spans from 3 pixels into the cell to 4 pixels before the divider, collapsing
        // to zero width rather than going negative.
        const auto right = std::max (left, getDividerX (column, cells) - 4);
        return { left, cell.getY(), right - left, cell.getHeight() };
    }

    std::optional<int> Columns::findColumnBorder (int x, juce::Rectangle<int> header) const
    {
        // Cells are laid out at the origin, so x must be in header-local coordinates.
        const auto cells = getCellBounds ({ 0, 0, header.getWidth(), header.getHeight() });

        // The first match wins; the strict comparison with 6 means within 5 pixels.
        for (int column = 0; column < getNumColumns(); ++column)
            if (isColumnVisible (column) && std::abs (x - getDividerX (column, cells)) < borderHitDistance)
                return column;

        return std::nullopt;
    }
} // namespace kalvor::pluginhost::capturetable
