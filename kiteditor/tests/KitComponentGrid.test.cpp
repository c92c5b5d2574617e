// The kit view's pad grid: geometry, hit testing, arrow keys, marks and what each pad shows.

#include "KitViewTestSupport.h"

using kitviewtest::KitView;
using kitviewtest::padsKit;

// Each case gives a grid width and the column count, card width and card height expected from it.
// The cases fit one rule. N columns are used while n × 244 + (n − 1) × 8 pixels fit, up to 8. For
// example, 2007 gives seven cards of (2007 − 48) / 7 = 279, rounded down. Heights fit width × 5 /
// 8 rounded down, held between 176 and 240: 368 gives 230, 279 would give 174 and is raised to
// 176, and 493 is capped at 240.
TEST (KitViewGrid, GeometryFollowsTheGridWidth)
{
    struct Case
    {
        int width;
        int columns;
        int cardWidth;
        int cardHeight;
    };

    const Case cases[] {
        { 1, 1, 1, 176 },
        { 251, 1, 251, 176 },
        { 495, 1, 495, 240 },
        { 504, 2, 248, 176 },
        { 1000, 4, 244, 176 },
        { 2007, 7, 279, 176 },
        { 2008, 8, 244, 176 },
        { 3000, 8, 368, 230 },
        { 4000, 8, 493, 240 },
    };

    for (const auto& c : cases)
    {
        // Tags any failure inside the loop with the width being checked.
        SCOPED_TRACE (c.width);
        const auto columns = KitComponent::columnsForWidth (c.width);
        EXPECT_EQ (columns, c.columns);
        EXPECT_EQ (KitComponent::cardWidthFor (c.width, columns), c.cardWidth);
        // The height is derived from the card width, not the grid width, so a wide grid split into
        // many columns still gets short cards.
        EXPECT_EQ (KitComponent::cardHeightForWidth (KitComponent::cardWidthFor (c.width, columns)), c.cardHeight);
    }

    // A grid 1000 pixels wide: 4 columns of 244 from x = 0, 252 apart; rows 8 apart.
    KitView kit;
    kit.open (padsKit (6));
    // Sizing the content directly makes padBounds work from 1000 pixels. Since 4 × 244 + 3 × 8 is
    // exactly 1000, the first column starts at x = 0 with nothing left over to centre.
    kit.view.getPadContent().setSize (1000, 2000);
    const auto height = kit.view.getCardHeight();

    // Index 4 wraps to the next row: 4 % 4 = 0 and 4 / 4 = 1, so it sits at x = 0, y = height + 8.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (kit.view.padBounds (i), juce::Rectangle<int> ((i % 4) * 252, (i / 4) * (height + 8), 244, height)) << i;
}

TEST (KitViewGrid, CellsAreCentredAndSpacedByTheGap)
{
    KitView kit;
    kit.open (padsKit (6));

    // The view lays the grid out 900 pixels wide (912 less the scroll bar): 3 columns.
    ASSERT_EQ (kit.view.getPadContent().getWidth(), 900);
    const auto height = kit.view.getCardHeight();
    // The card width is (900 − 2 × 8) / 3 = 294.67, rounded down to 294. Then 294 × 5 / 8 = 183.75
    // gives the height 183.
    const auto width = KitComponent::cardWidthFor (900, 3);

    EXPECT_EQ (width, 294);
    EXPECT_EQ (height, 183);
    // 3 x 302 - 8 = 898 of the 900 pixels: one pixel left over on each side.
    EXPECT_EQ (kit.view.padBounds (0), juce::Rectangle<int> (1, 0, 294, 183));
    // Pad 2 is two steps of 294 + 8 from the first cell: 1 + 2 × 302 = 605. Pad 4 is on the second
    // row, at y = 183 + 8 = 191.
    EXPECT_EQ (kit.view.padBounds (2), juce::Rectangle<int> (605, 0, 294, 183));
    EXPECT_EQ (kit.view.padBounds (4), juce::Rectangle<int> (303, 191, 294, 183));
    // The pad component is placed in its own cell. getPadNumber counts from one, so index 4 shows
    // 5.
    EXPECT_EQ (kit.pad (4).getBounds(), kit.view.padBounds (4));
    EXPECT_EQ (kit.pad (4).getPadNumber(), 5);
    // The add card takes the cell right after the last pad, here cell 6 for six pads.
    EXPECT_EQ (kit.view.getAddButton().getBounds(), kit.view.padBounds (6));
    // Three rows need only 3 × 183 + 2 × 8 = 565 pixels, so the content is made taller than its
    // rows to fill the visible area.
    EXPECT_EQ (kit.view.getPadContent().getHeight(), 656) << "at least the visible height";
}

TEST (KitViewGrid, APointBelongsToTheCellAroundItOrTheNearestPad)
{
    KitView kit;
    kit.open (padsKit (5));
    // Cells of 294 x 183 at x = 1, 303, 605 and y = 0, 191; the add card at (605, 191).

    struct Case
    {
        int x, y;
        int position;
    };

    // The 8-pixel gap between cells is split in half: x from 295 to 298 still counts as the left
    // cell and 299 to 302 as the right one. A point on the add card or outside every cell falls to
    // the nearest pad.
    const Case cases[] {
        { 10, 10, 0 },
        { 294, 182, 0 },
        { 298, 100, 0 }, // within 4 pixels to the right of the first cell
        { 299, 100, 1 }, // within 4 pixels to the left of the second one
        { 303, 186, 1 }, // 4 pixels below the second cell
        { 650, 330, 4 }, // on the add card: the nearest pad
        { 450, 2000, 4 }, // far below the grid: the nearest pad
        { 100, 2000, 3 },
        { 1500, 50, 2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kit.view.padIndexAt ({ c.x, c.y }), c.position) << c.x << ", " << c.y;

    // With the kit closed there are no pads, and padIndexAt still answers 0.
    kit.view.closeKit();
    EXPECT_EQ (kit.view.padIndexAt ({ 10, 10 }), 0);
}

TEST (KitViewGrid, ArrowKeysMoveTheSelectionWithinTheGrid)
{
    struct Case
    {
        int start; // -1: nothing selected
        // A juce::KeyPress key code.
        int key;
        juce::ModifierKeys modifiers;
        // Whether keyPressed reports the key as used.
        bool handled;
        // The pad selected afterwards, whether or not the key was handled.
        int selected;
    };

    const auto none = juce::ModifierKeys();
    // Left stops at a row's first column, so 3 stays 3, yet right from 2 goes on to 3. Up and down
    // move by three, and stay put where no pad lies, as down from 4. Modified arrows and non-arrow
    // keys are not handled and change nothing. With nothing selected, any arrow selects pad 0.
    const Case cases[] {
        // 7 pads in 3 columns: 0 1 2 / 3 4 5 / 6
        { -1, juce::KeyPress::downKey, none, true, 0 },
        { -1, juce::KeyPress::leftKey, none, true, 0 },
        { 4, juce::KeyPress::leftKey, none, true, 3 },
        { 3, juce::KeyPress::leftKey, none, true, 3 },
        { 2, juce::KeyPress::rightKey, none, true, 3 },
        { 6, juce::KeyPress::rightKey, none, true, 6 },
        { 4, juce::KeyPress::upKey, none, true, 1 },
        { 1, juce::KeyPress::upKey, none, true, 1 },
        { 3, juce::KeyPress::downKey, none, true, 6 },
        { 4, juce::KeyPress::downKey, none, true, 4 },
        { 4, juce::KeyPress::leftKey, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), false, 4 },
        { 4, juce::KeyPress::rightKey, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), false, 4 },
        { 4, juce::KeyPress::upKey, juce::ModifierKeys (juce::ModifierKeys::altModifier), false, 4 },
        { 4, juce::KeyPress::homeKey, none, false, 4 },
    };

    KitView kit;
    kit.open (padsKit (7));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " key " + juce::String (c.key));

        // Opening the kit file again clears the selection, giving the case its no-selection start.
        if (c.start < 0)
            kit.view.openKit (kit.view.getKitFile()); // no selection
        else
            kit.view.selectPadAt (c.start);

        // The key carries no text character; the return value says whether the grid used it.
        EXPECT_EQ (kit.view.keyPressed (juce::KeyPress (c.key, c.modifiers, 0)), c.handled);
        ASSERT_TRUE (kit.view.getSelectedInstrument().has_value());
        EXPECT_EQ (*kit.view.getSelectedInstrument(), static_cast<size_t> (c.selected));
        // Moving between pads leaves no articulation selected.
        EXPECT_EQ (kit.view.getSelectedArticulation(), -1);
        EXPECT_FALSE (kit.pad (static_cast<size_t> (c.selected)).isMultiSelected()) << "arrows leave the marks alone";
    }

    // An empty kit has nothing to move between.
    kit.open ("{'name': 'Empty', 'instruments': []}", "Empty");
    // With no instruments the down key is not handled, and the add card takes the first cell.
    EXPECT_FALSE (kit.view.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (kit.view.getAddButton().getBounds(), kit.view.padBounds (0));
}

TEST (KitViewGrid, SelectingAPadBelowTheVisibleRowsScrollsItIntoView)
{
    KitView kit;
    kit.open (padsKit (20));
    auto& viewport = kit.view.getPadViewport();

    // Pad 19 is on the last row. The viewport scrolls just far enough that its visible bottom
    // meets the pad's bottom edge.
    kit.view.selectPadAt (19);
    EXPECT_EQ (viewport.getViewPositionY() + viewport.getViewHeight(), kit.view.padBounds (19).getBottom());

    // A negative index selects pad 0 and scrolls back to the top.
    kit.view.selectPadAt (-3);
    EXPECT_EQ (*kit.view.getSelectedInstrument(), 0u);
    EXPECT_EQ (viewport.getViewPositionY(), 0);
}

TEST (KitViewGrid, PadsShowNamesColoursAndCountsFromTheDocument)
{
    KitView kit;
    // The instruments cover these colour cases: none; a colour on a soundless articulation beside
    // one with sound; a colour only on a soundless articulation; no articulations; an empty colour
    // string; a seventh instrument.
    kit.open ("{'name': 'Kit', 'instruments': ["
              "{'name': 'One', 'studioId': '00000000-0000-4000-8000-000000000031', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': 'sounds/one.k-studio', 'mapping': 'a'}]},"
              "{'name': 'Two', 'studioId': '00000000-0000-4000-8000-000000000032', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': '', 'mapping': 'x', 'color': 'ffffffff'}, {'soundPath': 'sounds/two.k-studio', 'mapping': 'b', 'color': '#FF3388FF'}]},"
              "{'name': 'Three', 'studioId': '00000000-0000-4000-8000-000000000033', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': '', 'mapping': 'x', 'color': 'ff112233'}]},"
              "{'name': 'Four', 'studioId': '00000000-0000-4000-8000-000000000034', 'image': 'none', 'imagePath': '', 'articulations': []},"
              "{'name': 'Five', 'studioId': '00000000-0000-4000-8000-000000000035', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': 'sounds/five.k-studio', 'mapping': 'c', 'color': ''}]},"
              "{'name': 'Six', 'studioId': '00000000-0000-4000-8000-000000000036', 'image': 'none', 'imagePath': '', 'articulations': []},"
              "{'name': 'Seven', 'studioId': '00000000-0000-4000-8000-000000000037', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': 'sounds/seven.k-studio', 'mapping': 'd'}]}]}");

    struct Expected
    {
        const char* name;
        juce::uint32 colour;
        int articulations;
    };

    // Colours are read with or without a leading '#'. An instrument without a usable colour takes
    // one by index from a cycle of six, which is why Seven repeats One's colour.
    const Expected expected[] {
        { "One", 0xffff8833, 1 },
        { "Two", 0xff3388ff, 2 }, // the representative articulation has the sound, not the first one
        { "Three", 0xff112233, 1 },
        { "Four", 0xff8833ff, 0 },
        { "Five", 0xffff3388, 1 },
        { "Six", 0xffffff33, 0 },
        { "Seven", 0xffff8833, 1 }, // the seventh starts the default colours again
    };

    ASSERT_EQ (kit.view.getPads().size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (kit.pad (i).getInstrumentName(), expected[i].name);
        EXPECT_EQ (kit.pad (i).getColour(), juce::Colour (expected[i].colour));
        EXPECT_EQ (kit.pad (i).getArticulationCount(), expected[i].articulations);
        // getIndex is the instrument's position in the document.
        EXPECT_EQ (kit.pad (i).getIndex(), i);
    }

    // The sound file is resolved against the kit's folder, while getSoundPath keeps the path as
    // the document writes it.
    EXPECT_EQ (kit.relative (kit.pad (1).getSoundFile()), "Drums/sounds/two.k-studio");
    EXPECT_EQ (kit.pad (1).getSoundPath(), std::filesystem::path ("sounds/two.k-studio"));
    // Three's only articulation has an empty sound path, so it has no file.
    EXPECT_TRUE (kit.pad (2).getSoundFile().empty());
}

TEST (KitViewGrid, AnUnnamedInstrumentWithoutSoundIsAnEmptyInstrument)
{
    // Names are given when the kit opens; an instrument whose name was taken away since
    // shows what its pad derives.
    KitView kit;
    kit.open (padsKit (2));

    // The document is edited in place through a const_cast, then rebuildSoundComponents makes the
    // pads again from it.
    auto& document = const_cast<rapidjson::Document&> (kit.view.getDocument());
    document["instruments"][0]["name"].SetString ("");
    document["instruments"][1]["name"].SetString ("");
    document["instruments"][1]["articulations"].Clear();
    kit.view.rebuildSoundComponents();

    // Pad 0 still has its sound, so it falls back to that sound project's name. Pad 1 has neither
    // a name nor articulations.
    EXPECT_EQ (kit.pad (0).getInstrumentName(), "pad1") << "the sound project's name";
    EXPECT_EQ (kit.pad (1).getInstrumentName(), "Empty instrument");
    // The empty instrument takes the default colour for index 1.
    EXPECT_EQ (kit.pad (1).getColour(), juce::Colour (0xff3388ff));
}

TEST (KitViewGrid, ARebuildKeepsTheMarksByInstrumentIndex)
{
    KitView kit;
    kit.open (padsKit (5));

    // Passing true adds pad 3 to the marks beside pad 1 instead of replacing them.
    kit.view.selectPad (kit.pad (1), false);
    kit.view.selectPad (kit.pad (3), true);
    const auto revision = kit.view.getRevision();

    kit.view.rebuildSoundComponents();

    // A rebuild raises the revision by exactly one.
    EXPECT_EQ (kit.view.getRevision(), revision + 1);
    EXPECT_EQ (kit.view.getSelectedInstrumentIndices(), (std::vector<size_t> { 1, 3 }));
    // The pad picked last stays the selected one after the rebuild.
    EXPECT_EQ (*kit.view.getSelectedInstrument(), 3u);
    EXPECT_EQ (kit.view.findSelectedPad(), &kit.pad (3));

    // Opening the kit again starts without marks or selection.
    kit.view.openKit (kit.view.getKitFile());
    EXPECT_TRUE (kit.view.getSelectedInstrumentIndices().empty());
    EXPECT_EQ (kit.view.findSelectedPad(), nullptr);
    EXPECT_EQ (kit.view.selectedPadIndex(), -1);
}

TEST (KitViewGrid, InstrumentIndicesFollowAMovedInstrument)
{
    struct Case
    {
        std::uint64_t from, to, index, after;
    };

    // Moving 1 to 3 puts index 1 at 3 and shifts 2 and 3 down by one. Moving 3 to 1 shifts 1 and 2
    // up instead. Indices outside the moved span keep their value, and so does every index when
    // from equals to.
    for (const auto& c : { Case { 1, 3, 1, 3 }, Case { 1, 3, 2, 1 }, Case { 1, 3, 3, 2 }, Case { 1, 3, 4, 4 }, Case { 1, 3, 0, 0 }, Case { 3, 1, 1, 2 }, Case { 3, 1, 2, 3 }, Case { 3, 1, 3, 1 }, Case { 3, 1, 4, 4 }, Case { 2, 2, 2, 2 } })
        EXPECT_EQ (KitComponent::indexAfterMove (c.from, c.to, c.index), c.after) << c.from << " -> " << c.to << ", " << c.index;
}

TEST (KitViewGrid, ADraggedPadScrollsTheGridAndGoesBackToItsCell)
{
    KitView kit;
    kit.open (padsKit (20));
    auto& pad = kit.pad (0);
    auto& viewport = kit.view.getPadViewport();

    // onDragStart raises the dragged pad to the last child of the content, so it draws above the
    // others.
    pad.onDragStart (pad);
    EXPECT_EQ (kit.view.getPadContent().getIndexOfChildComponent (&pad), kit.view.getPadContent().getNumChildComponents() - 1) << "in front";

    // Near the bottom edge of the viewport the grid scrolls by at most 12 pixels a step,
    // and the pad moves with it.
    const auto before = pad.getPosition();
    // The point lies 5 pixels above the viewport's bottom edge, converted into content
    // coordinates.
    const auto nearBottom = kit.view.getPadContent().getLocalPoint (&viewport, juce::Point<int> (100, viewport.getHeight() - 5));
    pad.onDragMove (pad, nearBottom);
    const auto scrolled = viewport.getViewPositionY();
    EXPECT_GT (scrolled, 0);
    EXPECT_LE (scrolled, 12);
    // The pad moves by exactly the amount scrolled, so it stays under the pointer.
    EXPECT_EQ (pad.getPosition(), before.translated (0, scrolled));

    // Released over its own cell, the pad takes its place again; released near the bottom
    // it would move the instrument there, and the pads would be made again.
    const juce::Component::SafePointer<SoundComponent> dragged (&pad);
    pad.onDragEnd (pad, kit.view.padBounds (0).getCentre());
    ASSERT_NE (dragged, nullptr) << "the pads were made again";
    EXPECT_EQ (dragged->getBounds(), kit.view.padBounds (0));
    // The instrument order is unchanged, so pad 0 still shows Pad 1.
    EXPECT_EQ (kit.pad (0).getInstrumentName(), "Pad 1");
}
