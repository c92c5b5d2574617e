// Articulation drags: the description that travels with a drag, which drags the targets
// accept, and real drags through the framework's drag and drop, driven by mouse events
// delivered to the view's window.

#include "KitEditTestSupport.h"

#include "kiteditor/KitEditing.h"
#include "testsupport/PeerMouse.h"

using kitedittest::onDisk;
using kitviewtest::KitView;

namespace
{
    juce::DragAndDropTarget::SourceDetails detailsOf (const juce::var& description, juce::Component* source = nullptr)
    {
        return { description, source, {} };
    }

    juce::var object (const std::vector<std::pair<const char*, juce::var>>& properties)
    {
        auto made = juce::DynamicObject::Ptr (new juce::DynamicObject());
        for (const auto& [name, value] : properties)
            made->setProperty (name, value);
        return juce::var (made.get());
    }

    const std::string twoInstruments = kitedittest::kitText ({ { { "a", "x" }, { "b", "x" }, { "c", "y" } }, { { "d", "z" } }, { { "e", "w" } } });
} // namespace

TEST (KitViewDrag, DescriptionsAreReadStrictly)
{
    using Var = juce::var;
    const auto big = static_cast<juce::int64> (2147483648LL);

    struct Case
    {
        const char* label;
        juce::var description;
        std::optional<int> articulation;
        bool wholeGroup = false;
    };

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
        ASSERT_EQ (read.has_value(), c.articulation.has_value());

        if (read)
        {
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
    kit.view.selectPadAt (0);

    auto* row = kalvor::testsupport::findComponentById (kit.view.getArticulationPanel(), "kit-articulation-row-2");
    auto* header = kalvor::testsupport::findComponentById (kit.view.getArticulationPanel(), "kit-articulation-group-0");
    ASSERT_NE (row, nullptr);
    ASSERT_NE (header, nullptr);

    const auto describe = [&] (int articulation, bool wholeGroup, std::uint64_t revision)
    { return kitediting::describeKitDrag ({ 0, articulation, revision, wholeGroup }); };

    const auto rowDrag = detailsOf (describe (2, false, kit.view.getRevision()), row);
    EXPECT_TRUE (kit.view.isValidArticulationDrag (rowDrag));
    EXPECT_FALSE (kit.view.canDropArticulationOnInstrument (rowDrag, 0)) << "its own pad";
    EXPECT_TRUE (kit.view.canDropArticulationOnInstrument (rowDrag, 1));
    EXPECT_FALSE (kit.view.canDropArticulationOnInstrument (rowDrag, 3)) << "past the pads";

    EXPECT_TRUE (kit.view.isValidArticulationDrag (detailsOf (describe (0, true, kit.view.getRevision()), header)));
    EXPECT_FALSE (kit.view.isValidArticulationDrag (detailsOf (describe (1, false, kit.view.getRevision()), row))) << "another row's ID";
    EXPECT_FALSE (kit.view.isValidArticulationDrag (detailsOf (describe (2, false, kit.view.getRevision() - 1), row))) << "stale";
    EXPECT_FALSE (kit.view.isValidArticulationDrag (detailsOf (describe (2, false, kit.view.getRevision()), &kit.view))) << "not from the panel";

    // A drop is posted and checked again when it runs: a rebuild in between cancels it.
    const auto before = kit.kitBytes();
    kit.view.dropArticulation (rowDrag, 1);
    kit.view.rebuildSoundComponents();
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_EQ (kit.kitBytes(), before);
    EXPECT_FALSE (kit.view.isValidArticulationDrag (rowDrag)) << "its row was replaced";

    // Without a rebuild the drop moves the articulation.
    row = kalvor::testsupport::findComponentById (kit.view.getArticulationPanel(), "kit-articulation-row-2");
    kit.view.dropArticulation (detailsOf (describe (2, false, kit.view.getRevision()), row), 1);
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_EQ (onDisk (kit, 1), "d m=z; c m=y");
}

TEST (KitViewDrag, PointerDragsMoveShareAndLeaveNoHints)
{
    using kalvor::testsupport::pumpMessagesUntil;

    KitView kit;
    kit.open (twoInstruments);

    // Past the right edge of the screens the display's own pointer is never over the window:
    // no pointer event of the display the test programs share reaches it, and the live
    // pointer position the view reads while a drag lasts never falls on its pads or list.
    const auto screens = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);
    kit.view.setTopLeftPosition (screens.getRight() + 100, screens.getY());
    kit.view.addToDesktop (0);
    kit.view.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return kit.view.isShowing() && kit.view.getPeer() != nullptr; }));
    kit.view.selectPadAt (0);

    kalvor::testsupport::PeerMouse mouse (kit.view);

    const auto centreOf = [] (const juce::Component& component)
    {
        if (! component.isShowing() || component.getBounds().isEmpty())
            throw std::runtime_error (component.getComponentID().toStdString() + " is not shown");

        return component.getScreenBounds().getCentre();
    };

    const auto inPanel = [&] (const juce::String& componentId) -> juce::Component&
    {
        auto* component = kalvor::testsupport::findComponentById (kit.view.getArticulationPanel(), componentId);
        if (component == nullptr)
            throw std::runtime_error ("the panel has no " + componentId.toStdString());

        return *component;
    };

    const auto rowCentre = [&] (int articulation)
    { return centreOf (inPanel ("kit-articulation-row-" + juce::String (articulation))); };

    // A row onto another instrument's pad: the pad shows it would take it, and the release
    // moves the articulation there. Each drag ends when the framework has let go of it, as
    // a drag still winding down refuses the next.
    const auto padOne = centreOf (kit.pad (1));
    ASSERT_TRUE (mouse.press (rowCentre (2)));
    ASSERT_TRUE (mouse.moveTo (padOne));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return kit.view.isDragAndDropActive() && kit.pad (1).isDropHighlighted(); }));
    ASSERT_TRUE (mouse.release (padOne));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return kit.view.getDocument()["instruments"][1]["articulations"].Size() == 2 && ! kit.view.isDragAndDropActive(); }));
    EXPECT_EQ (onDisk (kit, 1), "d m=z; c m=y");
    EXPECT_EQ (kit.view.getSelectedInstrument(), std::optional<size_t> (1));

    // A row onto another row joins its mapping.
    kit.view.selectPadAt (1);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return kit.view.getArticulationPanel().getEntries().size() == 2; }));
    const auto rowZero = rowCentre (0);
    ASSERT_TRUE (mouse.press (rowCentre (1)));
    ASSERT_TRUE (mouse.moveTo (rowZero));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return kit.view.isDragAndDropActive(); }));
    ASSERT_TRUE (mouse.release (rowZero));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return onDisk (kit, 1) == "d m=z [0,50]; c m=z [50,100]" && ! kit.view.isDragAndDropActive(); }));

    // The shared pair, dragged whole by the header strip at the top of its box over a pad that
    // shows it would take it, and released outside every target: nothing changes and no hint
    // stays.
    const auto before = kit.kitBytes();
    const auto padTwo = centreOf (kit.pad (2));
    const auto outside = kit.view.getScreenBounds().getBottomRight() + juce::Point<int> (40, 40);
    auto& box = inPanel ("kit-articulation-group-0");
    const auto header = centreOf (box).withY (box.getScreenY() + 20);
    ASSERT_TRUE (mouse.press (header));
    ASSERT_TRUE (mouse.moveTo (padTwo));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return kit.view.isDragAndDropActive() && kit.pad (2).isDropHighlighted(); }));
    ASSERT_TRUE (mouse.moveTo (outside));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return kit.view.isDragAndDropActive() && ! kit.pad (2).isDropHighlighted(); }));
    ASSERT_TRUE (mouse.release (outside));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return ! kit.view.isDragAndDropActive(); }));
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_EQ (kit.kitBytes(), before);
    EXPECT_FALSE (kit.view.getArticulationPanel().hasDropIndicator());

    for (const auto& pad : kit.view.getPads())
        EXPECT_FALSE (pad->isDropHighlighted());
}
