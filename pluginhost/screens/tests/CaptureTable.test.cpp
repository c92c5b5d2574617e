/*
 * Tests the capture table's building blocks. These are the column layout (cell bounds, preferred
 * width, hidden columns, divider positions and border hit tests), the resizable header's drag,
 * double-click and hover painting, the back button and page header layout, the dimming of disabled
 * widgets, and wrapped label heights and row backgrounds. The helpers flatten cell rectangles into
 * x and width lists, and they paint into a transparent image so that colours and alphas can be
 * measured.
 */
#include "pluginhost/screens/CaptureTable.h"

#include "testsupport/ComponentQueries.h"
#include "testsupport/MouseEvents.h"
#include "testsupport/Snapshots.h"
#include "ui/style/StudioColours.h"

#include <gtest/gtest.h>

using namespace kalvor::pluginhost::capturetable;
using kalvor::testsupport::coloursMatch;
using kalvor::testsupport::mouseDragEventAt;
using kalvor::testsupport::mouseEventAt;

namespace
{
    // Flattens cells to their x positions, so a whole layout compares in one expectation.
    std::vector<int> xs (const std::vector<juce::Rectangle<int>>& cells)
    {
        std::vector<int> result;
        for (const auto& cell : cells)
            result.push_back (cell.getX());
        return result;
    }

    // Flattens cells to their widths, to pair with `xs` in the same comparison.
    std::vector<int> widths (const std::vector<juce::Rectangle<int>>& cells)
    {
        std::vector<int> result;
        for (const auto& cell : cells)
            result.push_back (cell.getWidth());
        return result;
    }

    /** The largest alpha among an image's pixels: the alpha of a drawing colour wherever
        it covers a pixel fully. */
    int largestAlpha (const juce::Image& image)
    {
        // Starts at 0, so an image with nothing drawn gives 0.
        int largest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                largest = std::max (largest, static_cast<int> (image.getPixelAt (x, y).getAlpha()));
        return largest;
    }

    juce::Image paintInto (juce::Component& component, const std::function<void (juce::Graphics&)>& paint)
    {
        // The image is cleared to transparent, so any pixel the paint call leaves alone has alpha
        // 0.
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        paint (g);
        return image;
    }
} // namespace

// Every case checks the cells and preferred width, and for each hidden column also its empty cell,
// its missing divider, its empty bounds and that no border hit names it.
TEST (CaptureTableColumns, CellsPreferredWidthsAndHiddenColumns)
{
    struct Case
    {
        const char* name;
        std::vector<ColumnSpec> specs;
        std::vector<int> hidden;
        int rowWidth;
        std::vector<int> expectedX, expectedWidths;
        int preferredWidth;
    };

    const ColumnSpec flexible { 0, 0, true, 8 };
    // Case 2: 120 pixels less 4 at each edge and 6 between three cells leaves 100, split 33, 33,
    // 34 with the remainder going to the last. Case 3: a preferred width of 294 is 8 of edges, 6
    // between and 140 + 140. Hiding column 1 lowers 993 by its 64 and one gap of 6, giving 923.
    const std::vector<Case> cases {
        { "output table", outputTableColumns, {}, 1000, { 4, 30, 100, 194, 277, 347, 496, 646, 732, 906 }, { 20, 64, 88, 77, 64, 143, 144, 80, 168, 90 }, 993 },
        { "three flexible columns share 100 pixels", { flexible, flexible, flexible }, {}, 100 + 8 + 12, { 4, 43, 82 }, { 33, 33, 34 }, 8 + 12 },
        { "flexible columns keep their minimum", { { 0, 140, true, 8 }, { 0, 140, true, 8 } }, {}, 200, { 4, 150 }, { 140, 140 }, 294 },
        { "only fixed columns leave the rest of the row empty", { { 50, 10, false, 0 }, { 30, 40, false, 0 } }, {}, 500, { 4, 60 }, { 50, 40 }, 104 },
        { "a hidden column takes no space", outputTableColumns, { 1 }, 1000, { 4, 0, 30, 124, 207, 277, 461, 646, 732, 906 }, { 20, 0, 88, 77, 64, 178, 179, 80, 168, 90 }, 923 },
        { "note table", noteTableColumns, {}, 608, { 4, 30, 60, 222, 384, 480, 530, 570 }, { 20, 24, 156, 156, 90, 44, 34, 34 }, 608 },
        { "no columns", {}, {}, 300, {}, {}, 8 },
    };

    for (const auto& c : cases)
    {
        Columns columns (c.specs);
        for (const auto column : c.hidden)
            columns.setColumnVisible (column, false);

        // The cells are computed 40 high, while the border hits below use a 28-high header.
        const auto cells = columns.getCellBounds ({ 0, 0, c.rowWidth, 40 });
        EXPECT_EQ (xs (cells), c.expectedX) << c.name;
        EXPECT_EQ (widths (cells), c.expectedWidths) << c.name;
        EXPECT_EQ (columns.getPreferredWidth(), c.preferredWidth) << c.name;

        for (const auto column : c.hidden)
        {
            const auto index = static_cast<std::size_t> (column);
            // A hidden column's cell is the default empty rectangle at 0, 0, not a zero-width cell
            // at its old place.
            EXPECT_TRUE (cells[index] == juce::Rectangle<int>()) << c.name;
            EXPECT_EQ (columns.getDividerX (column, cells), -1) << c.name;
            EXPECT_TRUE (columns.getColumnBounds (column, cells).isEmpty()) << c.name;

            // The hidden column's border would have been 3 pixels into the next cell: no
            // column answers there but the visible one before it, whose divider moved.
            for (int x = 0; x < c.rowWidth; ++x)
                EXPECT_NE (columns.findColumnBorder (x, { 0, 0, c.rowWidth, 28 }), std::optional<int> (column)) << c.name << " at " << x;
        }
    }
}

TEST (CaptureTableColumns, DividersTitleBoundsAndBorderHits)
{
    Columns columns (outputTableColumns);
    const auto cells = columns.getCellBounds ({ 0, 0, 1000, 28 });

    // Column 2's bounds start at column 1's divider (cell at 100, plus 3 = 103) and end 4 before
    // its own divider at 197, giving 90 wide.
    EXPECT_EQ (columns.getDividerX (0, cells), 33); // next cell at 30, plus 3
    EXPECT_EQ (columns.getDividerX (9, cells), 906 + 90 - 4); // the last column ends its own cell
    EXPECT_EQ (columns.getColumnBounds (2, cells), juce::Rectangle<int> (103, 0, 197 - 4 - 103, 28));

    // Border hits reach 5 pixels on either side of a divider. At 6 pixels away, or midway across a
    // cell, no column is found.
    EXPECT_EQ (columns.findColumnBorder (33 + 5, { 0, 0, 1000, 28 }), std::optional<int> (0));
    EXPECT_EQ (columns.findColumnBorder (33 - 5, { 0, 0, 1000, 28 }), std::optional<int> (0));
    EXPECT_EQ (columns.findColumnBorder (33 + 6, { 0, 0, 1000, 28 }), std::nullopt);
    EXPECT_EQ (columns.findColumnBorder (450, { 0, 0, 1000, 28 }), std::nullopt);
}

TEST (ResizableHeader, BorderDragsAndDoubleClicksResizeColumns)
{
    Columns columns (outputTableColumns);
    ResizableHeader header (columns);
    header.setSize (1000, 28);
    int resizes = 0;
    header.onColumnsResized = [&resizes]
    { ++resizes; };

    const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> border (197.0f, 14.0f); // column 2 ("Bus", 88 wide) ends here

    struct Drag
    {
        const char* name;
        float dx;
        int expectedUserWidth;
    };

    for (const auto& drag : { Drag { "to the left stops at the minimum", -100.0f, 68 },
                              Drag { "to the right has no limit", 700.0f, 788 },
                              Drag { "a little to the left", -10.0f, 78 } })
    {
        // Each drag starts from the automatic width of 88 again, so the expected widths are 88 −
        // 100 clamped to 68, 88 + 700 = 788, and 88 − 10 = 78.
        columns.setUserWidth (2, 0);
        header.mouseDown (mouseEventAt (header, border, mods));
        header.mouseDrag (mouseDragEventAt (header, border, border.translated (drag.dx, 0.0f), mods));
        header.mouseUp (mouseDragEventAt (header, border, border.translated (drag.dx, 0.0f), mods));
        EXPECT_EQ (columns.getUserWidth (2), drag.expectedUserWidth) << drag.name;
    }

    // One resize callback per drag, three drags in all.
    EXPECT_EQ (resizes, 3);
    columns.setUserWidth (2, 788);
    EXPECT_EQ (columns.getPreferredWidth(), 993 + 700); // the table grows with the column

    // A double-click elsewhere changes nothing; on the border the width becomes automatic.
    const auto widened = columns.getCellBounds (header.getLocalBounds());
    // Widening column 2 moved its divider, so the border for the double-click must be found from
    // the new cells, not from 197.
    const juce::Point<float> widenedBorder (static_cast<float> (columns.getDividerX (2, widened)), 14.0f);
    // At 600 there is no border within 5 pixels, so the width and the resize count stay as they
    // were.
    header.mouseDoubleClick (mouseEventAt (header, { 600.0f, 14.0f }, mods));
    EXPECT_EQ (columns.getUserWidth (2), 788);
    EXPECT_EQ (resizes, 3);
    header.mouseDoubleClick (mouseEventAt (header, widenedBorder, mods));
    EXPECT_EQ (columns.getUserWidth (2), 0);
    EXPECT_EQ (resizes, 4);

    // A press away from any border drags nothing.
    header.mouseDown (mouseEventAt (header, { 600.0f, 14.0f }, mods));
    // The earlier press at 600 hit no border, so this drag must neither resize nor call back.
    header.mouseDrag (mouseDragEventAt (header, { 600.0f, 14.0f }, { 700.0f, 14.0f }, mods));
    EXPECT_EQ (resizes, 4);
}

TEST (ResizableHeader, PaintsTheHoveredDividerBrighter)
{
    Columns columns (outputTableColumns);
    ResizableHeader header (columns);
    header.setSize (1000, 28);
    // 198 is within 5 pixels of column 2's divider at 197, so that divider counts as hovered.
    header.mouseMove (mouseEventAt (header, { 198.0f, 14.0f }, {}));

    const auto image = kalvor::testsupport::renderComponent (header);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (500, 4), StudioColours::panelBackground));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (500, 27), StudioColours::outline));
    // Only the hovered divider is painted muted. Column 0's divider at 33 and the last one at 992
    // keep the outline colour.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (197, 14), StudioColours::textMuted));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (33, 14), StudioColours::outline));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (33, 6), StudioColours::panelBackground)); // dividers leave 8 pixels top and bottom
    EXPECT_TRUE (coloursMatch (image.getPixelAt (992, 14), StudioColours::outline));

    header.mouseExit (mouseEventAt (header, { 198.0f, 40.0f }, {}));
    // Leaving the header clears the hover, and divider 197 goes back to the outline colour.
    EXPECT_TRUE (coloursMatch (kalvor::testsupport::renderComponent (header).getPixelAt (197, 14), StudioColours::outline));
}

TEST (CaptureTableWidgets, BackButtonAndPageHeaderLayout)
{
    BackButton back;
    back.setDestination ("Sound");
    // The button text is a fixed prefix before the destination, and the tooltip names the
    // destination.
    EXPECT_EQ (back.getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x90 Sound")));
    EXPECT_EQ (back.getTooltip(), "Return to Sound");

    juce::Label title, status ({}, "Ready");

    struct Case
    {
        juce::Rectangle<int> area;
        bool allZero;
    };

    for (const auto& c : { Case { { 0, 0, 23, 40 }, true }, Case { { 10, 5, 0, 40 }, true }, Case { { 0, 0, 800, 40 }, false } })
    {
        // An area 23 wide or 0 wide is too small, and every widget gets zero width rather than a
        // negative one.
        layoutPageHeader (c.area, back, title, status);

        if (c.allZero)
        {
            EXPECT_EQ (back.getWidth(), 0);
            EXPECT_EQ (title.getWidth(), 0);
            EXPECT_EQ (status.getWidth(), 0);
            continue;
        }

        // A 12-pixel side margin, and 6 pixels above and below the 28-high button in a 40-high
        // area.
        EXPECT_EQ (back.getBounds().getTopLeft(), juce::Point<int> (12, 6));
        EXPECT_EQ (back.getHeight(), 28);
        EXPECT_GT (back.getWidth(), 8);
        EXPECT_EQ (status.getRight(), 800 - 12); // right-aligned
        EXPECT_EQ (title.getBounds().getCentreX(), 400);
        // The title stays centred by keeping the wider of back and status clear on both sides,
        // plus 16 each. For example 776 = 800 − 2 × 12.
        EXPECT_EQ (title.getWidth(), 776 - (2 * std::max (back.getWidth(), status.getWidth()) + 32));
    }
}

TEST (CaptureTableWidgets, DisabledCaptionAndBackButtonAreDimmed)
{
    juce::Component parent;
    Caption caption ({}, "IIIIIIII");
    parent.addAndMakeVisible (caption);
    caption.setBounds (0, 0, 120, 20);
    caption.setCaptionColour (juce::Colour (0xffffffff));

    const auto paintCaption = [&caption] (juce::Graphics& g)
    { caption.paint (g); };
    // Both paints use the same caption and colour, so the only difference is the parent's enabled
    // state.
    const auto enabledAlpha = largestAlpha (paintInto (caption, paintCaption));
    parent.setEnabled (false); // a disabled parent dims the caption too
    const auto disabledAlpha = largestAlpha (paintInto (caption, paintCaption));
    // Small glyphs cover no pixel fully: compare the strongest pixels of the two.
    EXPECT_GT (enabledAlpha, 128);
    // Disabled halves the strongest alpha, within one step of rounding.
    EXPECT_NEAR (disabledAlpha, enabledAlpha / 2.0, 1.0);

    BackButton back;
    back.setDestination ("Kit");
    back.setSize (120, 30);

    // Highlighted and pressed: the enabled button fills its background, the disabled one never.
    const auto paintPressed = [&back] (juce::Graphics& g)
    { back.paintButton (g, true, true); };
    auto image = paintInto (back, paintPressed);
    // A pixel near the right edge, away from the text, shows the filled background of the pressed,
    // enabled button.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (115, 15), StudioColours::panelBackground));
    const auto enabledText = largestAlpha (paintInto (back, [&back] (juce::Graphics& g)
                                                      { back.paintButton (g, false, false); }));

    back.setEnabled (false);
    image = paintInto (back, paintPressed);
    EXPECT_EQ (image.getPixelAt (115, 15).getAlpha(), 0);
    EXPECT_EQ (enabledText, 255);
    // The disabled text's strongest alpha is about 40% of 255, with no background fill under it.
    EXPECT_NEAR (largestAlpha (image), 102, 1);
}

TEST (CaptureTableWidgets, WrappedLabelHeightAndRowBackgrounds)
{
    juce::Label label;
    label.setFont (juce::Font (16.0f));
    label.setBorderSize ({ 2, 10, 2, 10 });

    // The third argument is the least height, returned whenever the text needs less or cannot be
    // laid out.
    EXPECT_EQ (getWrappedLabelHeight (label, 300, 24), 24); // empty

    label.setText ("one two three four five six seven eight nine ten eleven twelve", juce::dontSendNotification);
    EXPECT_EQ (getWrappedLabelHeight (label, 20, 24), 24); // no room inside the border
    const auto wide = getWrappedLabelHeight (label, 4000, 0);
    const auto narrow = getWrappedLabelHeight (label, 100, 0);
    // One 16-pixel line, the border's 2 + 2, and 8 more.
    EXPECT_EQ (wide, 4 + 16 + 8);
    EXPECT_GE (narrow, 4 + 4 * 16 + 8);
    // 28 is below the least height of 100, so 100 wins.
    EXPECT_EQ (getWrappedLabelHeight (label, 4000, 100), 100);

    juce::Component row;
    row.setSize (50, 40);

    // Even rows use the panel colour and odd rows the header colour. Index 6 shows it goes by
    // parity, not by the first two indices only.
    for (const auto& [index, colour] : { std::pair { 0, StudioColours::panelBackground }, std::pair { 1, StudioColours::headerBackground }, std::pair { 6, StudioColours::panelBackground } })
    {
        const auto image = paintInto (row, [&row, index = index] (juce::Graphics& g)
                                      { paintRowBackground (g, row, index); });
        EXPECT_TRUE (coloursMatch (image.getPixelAt (25, 20), colour)) << index;
        // The bottom pixel row is the well colour whatever the index.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (25, 39), StudioColours::wellBackground)) << index;
    }
}
