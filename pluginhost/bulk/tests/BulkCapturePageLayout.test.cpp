/*
 * Checks the page's layout rules against fixed widths and positions. The two static width
 * functions are tested with exact numbers. The remaining tests load a page through the fixture,
 * resize it and compare the bounds of its parts. The parts are the settings strip and bottom
 * buttons, the rows of the settings controls, the hi-hat section, the draggable dividers and the
 * embedded editor between the tables. The last test also saves a rendered snapshot of the page.
 */
#include "pluginhost/bulk/tests/BulkCapturePageFixture.h"

#include "testsupport/MessageLoop.h"
#include "testsupport/Snapshots.h"

using namespace kalvor;
using namespace kalvor::pluginhost;

TEST (BulkCapturePageWidths, TableAFitsBothTablesAndKeepsTheMinimum)
{
    struct Case
    {
        int innerWidth;
        std::optional<double> fraction;
        int notesPreferred, outputsPreferred;
        int expected;
    };

    // With an inner width of 1012 and a 12 gap, 1000 remain. A share of 0.5 gives 500. A share of
    // 0.05 would give 50 and is raised to 220, and 0.95 would give 950 and is capped at 1000 - 220
    // = 780. When narrow, 300 - 12 = 288 and half of that is 144.
    for (const auto& c : std::vector<Case> {
             { 1012, std::nullopt, 300, 400, 440 }, // both fit, the preferred share wins
             { 1012, std::nullopt, 500, 400, 500 }, // table A needs more than its share
             { 1012, std::nullopt, 600, 500, 440 }, // too wide together
             { 1012, 0.05, 300, 400, 220 }, // a dragged share is clamped to 220 ...
             { 1012, 0.95, 300, 400, 780 }, // ... and 780
             { 1012, 0.5, 300, 400, 500 },
             { 300, std::nullopt, 300, 400, 144 }, // narrow: half of what is there
         })
        EXPECT_EQ (BulkPluginCaptureComponent::layoutNotesWidth (c.innerWidth, c.fraction, c.notesPreferred, c.outputsPreferred), c.expected)
            << c.innerWidth << " " << c.notesPreferred << " " << c.outputsPreferred;

    struct EmbeddedCase
    {
        int innerWidth;
        double notes, outputs;
        std::pair<int, int> expected;
    };

    // Two 12 gaps leave 700 of 724. A share of 0.25 gives 175, which is raised to 220, leaving 260
    // for the editor. At 1224 there are 1200 and a quarter of that is 300. At 0.6 each, the editor
    // keeps 220, and 700 - 220 = 480 is split 240 each.
    for (const auto& c : std::vector<EmbeddedCase> {
             { 724, 0.25, 0.25, { 220, 220 } }, // both at the minimum, the editor gets 260
             { 1224, 0.25, 0.25, { 300, 300 } },
             { 724, 0.6, 0.6, { 240, 240 } }, // the editor keeps its minimum
         })
        EXPECT_EQ (BulkPluginCaptureComponent::layoutEmbeddedWidths (c.innerWidth, c.notes, c.outputs), c.expected) << c.innerWidth;
}

TEST_F (BulkCapturePageTest, TheBottomRowAndSettingsStripFollowTheWidth)
{
    loadPage();
    const auto scrollBar = page->getSettingsViewport().getScrollBarThickness();

    struct Case
    {
        int width;
        bool cancelShown;
        int stripWidth, rowHeight;
    };

    // At 1000, 12 + 12 margins, the 172 start button and a 12 gap leave 792. At 800 the cancel
    // button takes 124 + 8 more, leaving 460. That is below the strip's 650 minimum, so the row
    // grows by the scroll bar.
    for (const auto& c : std::vector<Case> { { 1000, false, 792, 30 }, { 800, true, 460, 30 + scrollBar } })
    {
        page->getCancelButton().setVisible (c.cancelShown);
        page->setSize (c.width, 800);
        // resized is called directly so the new cancel visibility is laid out even where the size
        // did not change.
        page->resized();
        const auto viewport = page->getSettingsViewport().getBounds();
        EXPECT_EQ (viewport.getWidth(), c.stripWidth) << c.width;
        EXPECT_EQ (viewport.getHeight(), c.rowHeight) << c.width;
        EXPECT_EQ (page->getStartButton().getWidth(), 172);
        EXPECT_EQ (page->getStartButton().getRight(), c.width - 12 - (c.cancelShown ? 124 + 8 : 0));
        // When cancel is hidden its width is not checked; the expression compares it with itself.
        EXPECT_EQ (page->getCancelButton().getWidth(), c.cancelShown ? 124 : page->getCancelButton().getWidth());
        EXPECT_EQ (page->getSettingsStrip().getWidth(), std::max (650, c.stripWidth));
        EXPECT_EQ (page->getStartButton().getHeight(), 30);
        EXPECT_EQ (page->getSettingsViewport().getBottom(), page->getProblemLabel().getY());
    }
}

TEST_F (BulkCapturePageTest, NarrowPagesGiveTheDuplicatesAndModeControlsRowsOfTheirOwn)
{
    loadPage();
    auto& passes = page->getPassesSlider();
    auto& toggle = page->getRemoveDuplicatesToggle();
    auto& combo = page->getProcessingModeCombo();

    // At 1280 the passes slider, duplicates toggle and mode combo share one row, with the combo
    // ending under the preset combo.
    page->setSize (1280, 800);
    EXPECT_EQ (toggle.getY(), passes.getY());
    EXPECT_EQ (combo.getY(), passes.getY());
    EXPECT_EQ (combo.getRight(), page->getPresetCombo().getRight());

    // At 1000 the toggle and combo move together to a second row that starts at the left margin.
    page->setSize (1000, 800);
    EXPECT_EQ (toggle.getY(), passes.getBottom() + 4);
    EXPECT_EQ (toggle.getX(), 12);
    EXPECT_EQ (combo.getY(), toggle.getY());

    // At 700 each control gets its own row, and the controller slider follows 8 below.
    page->setSize (700, 800);
    EXPECT_EQ (toggle.getY(), passes.getBottom() + 4);
    EXPECT_EQ (combo.getY(), toggle.getBottom() + 4);
    EXPECT_EQ (page->getControllerSlider().getY(), combo.getBottom() + 8);
}

TEST_F (BulkCapturePageTest, TheHiHatSectionAndDividersFollowTheirRules)
{
    loadPage();
    auto& hiHat = page->getHiHatDiscovery();
    hiHat.setVisible (true);

    // The section's height depends on the width; in both cases it sits 12 below the upper
    // separator and 12 above the tables.
    for (const auto& [width, height] : std::vector<std::pair<int, int>> { { 724, 184 }, { 524, 240 } })
    {
        page->setSize (width, 1200);
        EXPECT_EQ (hiHat.getHeight(), height) << width;
        EXPECT_EQ (hiHat.getY(), page->getUpperSeparator().getBottom() + 12);
        EXPECT_EQ (page->getTablesArea().getY(), hiHat.getBottom() + 12);
    }

    hiHat.setVisible (false);
    page->setSize (1036, 800);
    auto& divider = page->getNotesDivider();

    for (auto* each : { &divider, &page->getOutputsDivider() })
        EXPECT_EQ (each->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor)) << each->getComponentID();
    const auto avail = page->getTablesArea().getWidth() - 12;

    // Drags far left or right are held to 220 at either side. A drag to 412 gives a 400 wide note
    // table, because the 12 margin is subtracted.
    for (const auto& [x, expected] : std::vector<std::pair<int, int>> { { -5000, 220 }, { 5000, avail - 220 }, { 12 + 400, 400 } })
    {
        divider.onDrag (x);
        EXPECT_EQ (page->getNoteTable().getWidth(), expected) << x;
        EXPECT_EQ (divider.getX(), 12 + expected);
        EXPECT_EQ (page->getOutputTable().getX(), 12 + expected + 12);
    }
}

TEST_F (BulkCapturePageTest, TheEmbeddedEditorSitsBetweenTheTables)
{
    loadPage();
    page->setSize (748, 900);
    // Item 2 of the plug-in view combo is the embedded view, as the assert below confirms.
    page->getPluginViewCombo().setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (page->isEmbeddedMode());

    // The page is 748 wide, and 748 less 24 of margins is the 724 case of layoutEmbeddedWidths:
    // 220, 260 and 220.
    EXPECT_EQ (page->getNoteTable().getWidth(), 220);
    EXPECT_EQ (page->getEmbeddedEditor().getWidth(), 260);
    EXPECT_EQ (page->getOutputTable().getWidth(), 220);
    EXPECT_EQ (page->getPluginCaption().getHeight(), 28);
    EXPECT_EQ (page->getEmbeddedEditor().getX(), page->getNotesDivider().getRight());
    EXPECT_EQ (page->getOutputsDivider().getRight(), page->getOutputTable().getX());

    // A far drag leaves every column its minimum.
    page->getOutputsDivider().onDrag (0);
    EXPECT_EQ (page->getNoteTable().getWidth(), 220);
    EXPECT_EQ (page->getEmbeddedEditor().getWidth(), 220);
    // The editor shrinks only to its 220 minimum, and the 40 it gives up goes to the output table.
    EXPECT_EQ (page->getOutputTable().getWidth(), 260);
}

TEST_F (BulkCapturePageTest, ASnapshotOfThePageIsKeptForReview)
{
    loadPage();
    page->setSize (1280, 800);
    const auto image = testsupport::renderComponent (*page);
    EXPECT_EQ (image.getWidth(), 1280);
    // The rendered image is checked at fixed points for the page's background colours and the
    // notes caption colour before it is saved.
    EXPECT_EQ (image.getPixelAt (2, 60), juce::Colour (0xff2b2e35));
    EXPECT_EQ (image.getPixelAt (2, 798), juce::Colour (0xff1a1d22));
    const auto caption = page->getNotesCaption().getBounds();
    EXPECT_EQ (image.getPixelAt (caption.getX() + 2, caption.getY() + 2), juce::Colour (0xff20252d));
    testsupport::saveSnapshot (image, "bulk-capture-page-1280x800");
}
