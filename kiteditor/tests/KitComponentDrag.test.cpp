// Articulation drags: the description that travels with a drag, which drags the targets
// accept, and real drags driven by the X pointer while the test runs the message loop.

#include "KitEditTestSupport.h"

#include "kiteditor/KitEditing.h"

using kitedittest::onDisk;
using kitviewtest::KitView;

namespace
{
    // Builds drag details from a description and an optional source component. The third member is
    // left default-constructed, so these tests rely only on the description and the source.
    juce::DragAndDropTarget::SourceDetails detailsOf (const juce::var& description, juce::Component* source = nullptr)
    {
        return { description, source, {} };
    }

    // Wraps a new DynamicObject in a var, setting each listed property in order. The
    // reference-counted pointer keeps the object alive until the returned var holds its own
    // reference, after which the local pointer may go.
    juce::var object (const std::vector<std::pair<const char*, juce::var>>& properties)
    {
        auto made = juce::DynamicObject::Ptr (new juce::DynamicObject());
        for (const auto& [name, value] : properties)
            made->setProperty (name, value);
        return juce::var (made.get());
    }

    // Kit text of three instruments: the first holds sounds a and b mapped x and c mapped y; the
    // second holds d mapped z and the third e mapped w. The drags below move c between the first
    // two.
    const std::string twoInstruments = kitedittest::kitText ({ { { "a", "x" }, { "b", "x" }, { "c", "y" } }, { { "d", "z" } }, { { "e", "w" } } });

    /** Runs xdotool with the arguments and the message loop until both xdotool has ended
        and the condition holds. */
    bool dragWithPointer (const juce::StringArray& arguments, const std::function<bool()>& condition)
    {
        // The program name comes first and each step word follows as its own argument, so no shell
        // quoting is involved.
        juce::StringArray command ("xdotool");
        command.addArray (arguments);

        juce::ChildProcess pointer;
        // If xdotool cannot be launched, the helper gives up at once without running the message
        // loop.
        if (! pointer.start (command, 0))
            return false;

        // The loop has to keep running while xdotool works so that the view receives the pointer
        // events. The condition is tested only after the process has ended, so a state that holds
        // briefly mid-drag cannot end the wait early.
        return kalvor::testsupport::pumpMessagesUntil ([&]
                                                       { return ! pointer.isRunning() && condition(); });
    }

    /** xdotool steps that press at `from`, move there in small steps and release at `to`. */
    juce::StringArray pressMoveRelease (juce::Point<int> from, juce::Point<int> to)
    {
        // Moves to the start, pauses, then presses button 1 there.
        juce::StringArray steps { "mousemove", juce::String (from.x), juce::String (from.y), "sleep", "0.2", "mousedown", "1" };

        // Eight intermediate moves, computed with integer arithmetic by multiplying before
        // dividing. For example, from (0, 0) to (80, 40), step 3 gives (30, 15), and step 8 lands
        // exactly on `to`.
        for (int step = 1; step <= 8; ++step)
        {
            const auto at = from + (to - from) * step / 8;
            steps.addArray ({ "sleep", "0.1", "mousemove", juce::String (at.x), juce::String (at.y) });
        }

        // A final pause lets the last move arrive before button 1 is released.
        steps.addArray ({ "sleep", "0.3", "mouseup", "1" });
        return steps;
    }
} // namespace

TEST (KitViewDrag, DescriptionsAreReadStrictly)
{
    using Var = juce::var;
    // One past the largest int, kept as a 64-bit value so the var holds it as int64.
    const auto big = static_cast<juce::int64> (2147483648LL);

    // `articulation` is the expected articulation when the description should be accepted, or
    // empty when it should be refused. `wholeGroup` is the expected flag.
    struct Case
    {
        const char* label;
        juce::var description;
        std::optional<int> articulation;
        bool wholeGroup = false;
    };

    // The cases show the reading rules. The kind must match exactly, including letter case. The
    // articulation must fit an int, but 64-bit values that do fit are accepted. `wholeGroup` may
    // be absent but must be a bool when present. The instrument may not be negative, the revision
    // may not be a double, and the description must be an object.
    const Case cases[] {
        { "complete", object ({ { "kind", "kit-articulation" }, { "instrument", Var (juce::int64 (1)) }, { "articulation", 2 }, { "revision", Var (juce::int64 (7)) }, { "wholeGroup", true } }), 2, true },
        { "no kind", object ({ { "instrument", 1 }, { "articulation", 2 }, { "revision", 7 } }), std::nullopt },
        { "another kind", object ({ { "kind", "Kit-Articulation" }, { "instrument", 1 }, { "articulation", 2 }, { "revision", 7 } }), std::nullopt },
        { "articulation 2147483648", object ({ { "kind", "kit-articulation" }, { "instrument", 1 }, { "articulation", Var (big) }, { "revision", 7 } }), std::nullopt },
        { "articulation 5 as 64 bits, no wholeGroup", object ({ { "kind", "kit-articulation" }, { "instrument", 1 }, { "articulation", Var (juce::int64 (5)) }, { "revision", 7 } }), 5, false },
        { "wholeGroup as text", object ({ { "kind", "kit-articulation" }, { "instrument", 1 }, { "articulation", 2 }, { "revision", 7 }, { "wholeGroup", "true" } }), std::nullopt },
        { "a negative instrument", object ({ { "kind", "kit-articulation" }, { "instrument", -1 }, { "articulation", 2 }, { "revision", 7 } }), std::nullopt },
        { "a revision as a double", object ({ { "kind", "kit-articulation" }, { "instrument", 1 }, { "articulation", 2 }, { "revision", 7.0 } }), std::nullopt },
        { "not an object", Var ("kit-articulation"), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto read = kitediting::readKitDragDescription (detailsOf (c.description));
        // An ASSERT, so a mismatch ends the test before `*c.articulation` could be read from an
        // empty optional.
        ASSERT_EQ (read.has_value(), c.articulation.has_value());

        if (read)
        {
            // Every accepted case uses instrument 1 and revision 7, so only articulation and
            // wholeGroup vary.
            EXPECT_EQ (read->instrument, 1u);
            EXPECT_EQ (read->articulation, *c.articulation);
            EXPECT_EQ (read->revision, 7u);
            EXPECT_EQ (read->wholeGroup, c.wholeGroup);
        }
    }
}

TEST (KitViewDrag, TargetsAcceptOnlyCurrentDragsFromThePanel)
{
    KitView kit;
    kit.open (twoInstruments);
    // Selecting pad 0 fills the articulation panel with that instrument's rows and headers, which
    // the lookups below need.
    kit.view.selectPadAt (0);

    auto* row = kalvor::testsupport::findComponentById (kit.view.getArticulationPanel(), "kit-articulation-row-2");
    auto* header = kalvor::testsupport::findComponentById (kit.view.getArticulationPanel(), "kit-articulation-group-0");
    ASSERT_NE (row, nullptr);
    ASSERT_NE (header, nullptr);

    // The arguments are instrument 0, then articulation, revision and wholeGroup, in that order.
    const auto describe = [&] (int articulation, bool wholeGroup, std::uint64_t revision)
    { return kitediting::describeKitDrag ({ 0, articulation, revision, wholeGroup }); };

    // A drag of articulation 2 (sound c) from its own row at the current revision, which is valid.
    const auto rowDrag = detailsOf (describe (2, false, kit.view.getRevision()), row);
    EXPECT_TRUE (kit.view.isValidArticulationDrag (rowDrag));
    EXPECT_FALSE (kit.view.canDropArticulationOnInstrument (rowDrag, 0)) << "its own pad";
    EXPECT_TRUE (kit.view.canDropArticulationOnInstrument (rowDrag, 1));
    EXPECT_FALSE (kit.view.canDropArticulationOnInstrument (rowDrag, 3)) << "past the pads";

    // A whole-group drag of group 0 from its header is valid.
    EXPECT_TRUE (kit.view.isValidArticulationDrag (detailsOf (describe (0, true, kit.view.getRevision()), header)));
    EXPECT_FALSE (kit.view.isValidArticulationDrag (detailsOf (describe (1, false, kit.view.getRevision()), row))) << "another row's ID";
    EXPECT_FALSE (kit.view.isValidArticulationDrag (detailsOf (describe (2, false, kit.view.getRevision() - 1), row))) << "stale";
    EXPECT_FALSE (kit.view.isValidArticulationDrag (detailsOf (describe (2, false, kit.view.getRevision()), &kit.view))) << "not from the panel";

    // A drop is posted and checked again when it runs: a rebuild in between cancels it.
    const auto before = kit.kitBytes();
    kit.view.dropArticulation (rowDrag, 1);
    kit.view.rebuildSoundComponents();
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    // The posted drop found the rebuild and did nothing, so the kit file is unchanged.
    EXPECT_EQ (kit.kitBytes(), before);
    EXPECT_FALSE (kit.view.isValidArticulationDrag (rowDrag)) << "its row was replaced";

    // Without a rebuild the drop moves the articulation.
    row = kalvor::testsupport::findComponentById (kit.view.getArticulationPanel(), "kit-articulation-row-2");
    // The row is looked up again because the rebuild replaced the component. The description
    // carries the current revision.
    kit.view.dropArticulation (detailsOf (describe (2, false, kit.view.getRevision()), row), 1);
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    // Sound c has left the first instrument and now follows d on the second.
    EXPECT_EQ (onDisk (kit, 1), "d m=z; c m=y");
}

TEST (KitViewDrag, PointerDragsMoveShareAndLeaveNoHints)
{
    KitView kit;
    kit.open (twoInstruments);
    // A real desktop window at the screen origin lets the xdotool pointer reach it at known screen
    // coordinates.
    kit.view.setTopLeftPosition (0, 0);
    kit.view.addToDesktop (0);
    kit.view.setVisible (true);
    // Screen bounds are only meaningful once the window is showing.
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return kit.view.isShowing(); }));
    kit.view.selectPadAt (0);

    // Looks the row up on each call, since edits rebuild the panel's components. There is no null
    // check, so the row must exist.
    const auto rowCentre = [&] (int articulation)
    { return kalvor::testsupport::findComponentById (kit.view.getArticulationPanel(), "kit-articulation-row-" + juce::String (articulation))->getScreenBounds().getCentre(); };

    // A row onto another instrument's pad moves it there.
    ASSERT_TRUE (dragWithPointer (pressMoveRelease (rowCentre (2), kit.pad (1).getScreenBounds().getCentre()),
                                  [&]
                                  { return kit.view.getDocument()["instruments"][1]["articulations"].Size() == 2; }));
    // After the move, the second instrument holds d then c, and the selection follows the dropped
    // sound to instrument 1.
    EXPECT_EQ (onDisk (kit, 1), "d m=z; c m=y");
    EXPECT_EQ (kit.view.getSelectedInstrument(), std::optional<size_t> (1));

    // A row onto another row joins its mapping.
    kit.view.selectPadAt (1);
    // Waits until the panel lists the two rows of instrument 1 before their centres are taken.
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return kit.view.getArticulationPanel().getEntries().size() == 2; }));
    // Dropping row 1 (c) onto row 0 (d) gives c the mapping z and splits the controller range at
    // 50.
    ASSERT_TRUE (dragWithPointer (pressMoveRelease (rowCentre (1), rowCentre (0)),
                                  [&]
                                  { return onDisk (kit, 1) == "d m=z [0,50]; c m=z [50,100]"; }));

    // Released outside every target: nothing changes and no hint stays.
    const auto before = kit.kitBytes();
    kit.view.selectPadAt (1);
    // A point 40 pixels past the view's bottom-right corner on each axis, outside every drop
    // target.
    const auto outside = kit.view.getScreenBounds().getBottomRight() + juce::Point<int> (40, 40);
    // The wait is for the drag to end rather than for a kit change, because no change should
    // happen.
    ASSERT_TRUE (dragWithPointer (pressMoveRelease (rowCentre (0), outside), [&]
                                  { return ! kit.view.isDragAndDropActive(); }));
    // Delivers anything still posted, so that a late drop would show up in the byte comparison.
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_EQ (kit.kitBytes(), before);
    EXPECT_FALSE (kit.view.getArticulationPanel().hasDropIndicator());

    // Every pad's highlight is checked, as well as the panel's indicator above.
    for (const auto& pad : kit.view.getPads())
        EXPECT_FALSE (pad->isDropHighlighted());
}
