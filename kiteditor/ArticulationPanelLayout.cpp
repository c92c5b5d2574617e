// Layout and painting of the articulation panel: the header with the name, count and
// toolbar, the list of rows and group boxes, and the texts of an empty list.

#include "kiteditor/ArticulationPanel.h"

#include "kiteditor/detail/ArticulationGroup.h"
#include "kiteditor/detail/ArticulationRow.h"
#include "kiteditor/detail/ArticulationToolbar.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioControls.h"
#include "ui/style/StudioFonts.h"

namespace
{
    // Header height used when no instrument is shown; computeHeaderLayout is only used for the
    // height when one is.
    constexpr int noHeaderHeight = 64;
    // Plain rows are taller than group members, which are drawn inset inside the group box.
    constexpr int rowHeight = 124;
    constexpr int memberRowHeight = 110;
    constexpr int rowGap = 8;

    // Uses the singular form only for exactly one.
    juce::String articulationCountText (int count)
    {
        return juce::String (count) + (count == 1 ? " articulation" : " articulations");
    }
} // namespace

int ArticulationPanel::toolbarWidth() const
{
    // Room for the link button is reserved only while it is visible, that is while the panel has
    // groups.
    return toolbar->linkButton.isVisible() ? 164 : 132;
}

ArticulationPanel::HeaderLayout ArticulationPanel::computeHeaderLayout (int width, int count, int widthOfToolbar) const
{
    // Places the title and the count on the left and the toolbar on the right. When the toolbar
    // and the count text cannot share a line, the toolbar moves below the count. For example, a
    // width of 400 leaves 368 available; with a toolbar of 164 and info of 96, 164 + 8 + 96 = 268
    // fits, so the toolbar sits at x = 400 − 164 − 16 = 220 and the title gets 368 − 172 = 196.
    const auto available = juce::jmax (0, width - 32);
    const auto countWidth = static_cast<int> (getMonospacedFont (16.0f).getStringWidthFloat (articulationCountText (count)));
    // The count's space is its measured width plus 2, but never less than 96.
    const auto info = juce::jmax (countWidth + 2, 96);
    const auto stacked = available < widthOfToolbar + 8 + info;
    const auto titleWidth = stacked ? available : available - widthOfToolbar - 8;

    HeaderLayout layout;
    layout.title = { 16, 12, titleWidth, 30 };
    layout.count = { 16, 42, titleWidth, 20 };
    layout.toolbar = stacked ? juce::Rectangle<int> (16, 70, widthOfToolbar, 36)
                             : juce::Rectangle<int> (width - widthOfToolbar - 16, 19, widthOfToolbar, 36);
    // Stacked, the toolbar ends at 106 and the header is 118 high; side by side, it ends at 55,
    // the minimum of 62 applies, and the header is 74 high.
    layout.height = juce::jmax (62, layout.toolbar.getBottom()) + 12;
    return layout;
}

void ArticulationPanel::resized()
{
    const auto width = getWidth();
    const auto header = computeHeaderLayout (width, static_cast<int> (rows.size()), toolbarWidth());
    // headerHeight is stored because paint uses it for the header shape.
    headerHeight = instrumentShown ? header.height : noHeaderHeight;
    nameLabel.setBounds (header.title);
    toolbar->setBounds (header.toolbar);
    toolbar->resized();

    const auto top = headerHeight;
    const auto room = juce::jmax (0, getHeight() - top);
    // Keeps 32 px under the list for the hint line that paint draws, or only 8 px when the list is
    // empty.
    const auto footer = rows.empty() ? 8 : 32;
    // jmin keeps the viewport height from going negative when the panel is shorter than the
    // footer.
    viewport.setBounds (0, top, width, room - juce::jmin (room, footer));

    const auto rowWidth = juce::jmax (1, width - 32);
    visibleRows.clear();

    // Every row is hidden first, so members of collapsed groups stay hidden. visibleRows receives
    // only the rows placed below, in display order.
    for (auto& row : rows)
        row->setVisible (false);

    auto y = rowGap;

    for (int i = 0; i < static_cast<int> (rows.size()); ++i)
    {
        auto& row = *rows[static_cast<size_t> (i)];

        if (auto* group = groupOf (i))
        {
            // Members are laid out with their group, at its first articulation.
            if (group->getFirstArticulation() != i)
                continue;

            const auto groupTop = y;

            // A collapsed group takes only its header height, and its members are left out of
            // visibleRows.
            if (group->isCollapsed())
            {
                y = groupTop + Group::headerHeight;
            }
            else
            {
                y = groupTop + Group::headerHeight + rowGap;

                for (const auto member : group->getArticulations())
                {
                    auto& memberRow = *rows[static_cast<size_t> (member)];
                    // Members start 34 px inside the group box and end 12 px before its right
                    // edge: 50 + (rowWidth − 46) = rowWidth + 4, against the box's right edge at
                    // 16 + rowWidth.
                    memberRow.setBounds (50, y, juce::jmax (1, rowWidth - 46), memberRowHeight);
                    memberRow.setVisible (true);
                    visibleRows.push_back (member);
                    y += memberRowHeight + rowGap;
                }
            }

            // The box runs from its header to the gap after its last member. It is sized only
            // after the members are laid out, because their count sets its height.
            group->setBounds (16, groupTop, rowWidth, y - groupTop);
            y += rowGap;
            continue;
        }

        row.setBounds (16, y, rowWidth, rowHeight);
        row.setVisible (true);
        visibleRows.push_back (i);
        y += rowHeight + rowGap;
    }

    // Content is at least as tall as the viewport, so a short list still fills it.
    content.setBounds (content.getX(), content.getY(), juce::jmax (1, width - 12), juce::jmax (viewport.getHeight(), y));
}

void ArticulationPanel::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const juce::Rectangle<float> outline (0.5f, 0.5f, static_cast<float> (juce::jmax (0, width - 1)), static_cast<float> (juce::jmax (0, height - 1)));

    g.setColour (StudioColours::panelBackground);
    g.fillRoundedRectangle (outline, 4.0f);
    // The header shape uses the height that resized stored, so paint must follow a layout pass.
    StudioControls::drawHeaderShape (g, { 0, 0, width, juce::jmax (0, headerHeight) }, 4.0f);
    g.setColour (StudioColours::outline);
    g.drawRoundedRectangle (outline, 4.0f, 1.0f);

    // Without an instrument, a fixed title is painted here. With one, only the count is painted,
    // and the name comes from nameLabel.
    if (! instrumentShown)
    {
        g.setColour (StudioColours::textPrimary);
        g.setFont (getMonospacedFont (24.0f));
        g.drawText ("Articulations", juce::Rectangle<int> (16, 12, juce::jmax (0, width - 32), 30), juce::Justification::centredLeft, true);
    }
    else
    {
        // Recomputed with the same inputs as resized, so the count lands under the title wherever
        // the toolbar went.
        const auto header = computeHeaderLayout (width, static_cast<int> (rows.size()), toolbarWidth());
        g.setColour (StudioColours::textDim);
        g.setFont (getMonospacedFont (16.0f));
        g.drawText (articulationCountText (static_cast<int> (rows.size())), header.count, juce::Justification::centredLeft, true);
    }

    if (rows.empty())
    {
        // The empty-list texts are placed inside the viewport's bounds, with 24 px above and 24 px
        // below taken out of the room.
        const auto list = viewport.getBounds();
        const auto x = list.getX() + 16;
        const auto y = list.getY() + 24;
        const auto textWidth = juce::jmax (0, list.getWidth() - 32);
        const auto room = juce::jmax (0, list.getHeight() - 48);
        // The first line is at most 30 px high. The second line gets what is left, at most 48 px,
        // and draws at most two lines.
        const auto firstLine = juce::jmin (room, 30);

        g.setColour (StudioColours::textPrimary);
        g.setFont (getMonospacedFont (16.0f));
        g.drawText (instrumentShown ? "No articulations yet" : "Select an instrument", juce::Rectangle<int> (x, y, textWidth, firstLine), juce::Justification::centredLeft, true);

        g.setColour (StudioColours::textDim);
        g.setFont (getMonospacedFont (13.0f));
        g.drawFittedText (instrumentShown ? "Add a sound and choose what triggers it." : "Its articulations will appear here.",
                          juce::Rectangle<int> (x, y + firstLine, textWidth, juce::jmin (room - firstLine, 48)),
                          juce::Justification::topLeft,
                          2,
                          1.0f);
        return;
    }

    // Fills the 32 px strip that resized reserves at the bottom for the hint.
    const auto footer = juce::jmin (height, 32);
    g.setColour (StudioColours::textDim);
    g.setFont (StudioControls::getLabelFont());
    g.drawText ("DOUBLE-CLICK TO EDIT  /  SPACE TO PREVIEW", juce::Rectangle<int> (16, height - footer, juce::jmax (0, width - 32), juce::jmax (0, footer)), juce::Justification::centredLeft, true);
}
