// Filling the articulation panel from the kit, and the view state each instrument keeps.

#include "KitViewTestSupport.h"

#include "kit/CaptureGrouping.h"

using kitviewtest::KitView;

namespace
{
    /** Two instruments with a shared "hihat" mapping of two and ten lone articulations each;
        a third without colours; a fourth with a lone articulation and an unmapped group. */
    std::string panelKit()
    {
        std::string text = "{'name': 'Kit', 'instruments': [";

        // Instruments 0 and 1 each hold twelve articulations. First comes a hihat pair, only the
        // first with a colour, then ten lone mappings note0 to note9. The loop index goes into the
        // name, studioId and sound paths.
        for (int i = 0; i < 2; ++i)
        {
            const auto id = std::to_string (i);
            text += std::string (i > 0 ? ", " : "") + "{'name': 'Hats " + id + "', 'studioId': '00000000-0000-4000-8000-00000000000" + id + "', 'image': 'none', 'imagePath': '', 'articulations': ["
                    + "{'soundPath': 'sounds/closed" + id + ".k-studio', 'mapping': 'hihat', 'color': 'ff3388ff'}, {'soundPath': 'sounds/open" + id + ".k-studio', 'mapping': 'hihat'}";

            for (int j = 0; j < 10; ++j)
                text += ", {'soundPath': 'sounds/hit" + id + "-" + std::to_string (j) + ".k-studio', 'mapping': 'note" + std::to_string (j) + "'}";

            text += "]}";
        }

        // Third has one sound and one soundless articulation, and no colours. Fourth has a lone
        // ride followed by the unmapped group g with saved ranges [0,30] and [30,100].
        return text
               + ", {'name': 'Third', 'studioId': '00000000-0000-4000-8000-000000000074', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': 'sounds/third.k-studio', 'mapping': 'tom'}, {'soundPath': '', 'mapping': 'x'}]}"
                 ", {'name': 'Fourth', 'studioId': '00000000-0000-4000-8000-000000000066', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': 'sounds/lone.k-studio', 'mapping': 'ride'},"
                 " {'soundPath': 'sounds/g1.k-studio', 'mapping': '', 'mappingGroup': 'g', 'ctrlRange': [0, 30]}, {'soundPath': 'sounds/g2.k-studio', 'mapping': '', 'mappingGroup': 'g', 'ctrlRange': [30, 100]}]}]}";
    }

    juce::Viewport& panelList (KitComponent& view)
    {
        // The panel's first child is taken as its list viewport. Throwing makes a different layout
        // fail the test instead of dereferencing null.
        auto* viewport = dynamic_cast<juce::Viewport*> (view.getArticulationPanel().getChildComponent (0));
        if (viewport == nullptr)
            throw std::runtime_error ("no list viewport");
        return *viewport;
    }
} // namespace

TEST (KitViewPanel, EntriesComeFromTheSelectedInstrument)
{
    KitView kit;
    const auto folder = kit.open (panelKit());
    // g1's project file is not valid JSON, so its entry falls back to the file's stem. g2's
    // project supplies the name Group Two.
    kalvor::testsupport::writeFile (folder.folder / "sounds/g1.k-studio", "{ not json");
    kalvor::testsupport::writeFile (folder.folder / "sounds/g2.k-studio", kalvor::testsupport::soundProjectText ("Group Two", "[]"));

    // A range left on an articulation that shares its mapping with nobody (as a group that
    // an edit shrank to one member may leave in memory) is not shown.
    auto& document = const_cast<rapidjson::Document&> (kit.view.getDocument());
    // The range is added straight into the document on the lone ride articulation.
    auto& lone = document["instruments"][3]["articulations"][0];
    rapidjson::Value range (rapidjson::kArrayType);
    range.PushBack (20, document.GetAllocator()).PushBack (60, document.GetAllocator());
    lone.AddMember ("ctrlRange", range, document.GetAllocator());

    struct Expected
    {
        const char* soundName;
        const char* mapping;
        juce::uint32 colour;
        bool hasRange;
        int lower, upper;
        const char* group;
    };

    struct Case
    {
        size_t instrument;
        std::vector<Expected> entries;
    };

    // An instrument's entries share the pad's colour, here the default for its index, since
    // neither instrument sets one. A soundless articulation is named No sound assigned. Only group
    // g's members report ranges.
    const Case cases[] {
        { 2, { { "third", "tom", 0xff88ff33, false, 0, 100, "" }, { "No sound assigned", "x", 0xff88ff33, false, 0, 100, "" } } },
        { 3, { { "lone", "ride", 0xff8833ff, false, 0, 100, "" }, { "g1", "", 0xff8833ff, true, 0, 30, "g" }, { "Group Two", "", 0xff8833ff, true, 30, 100, "g" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.instrument);
        kit.view.selectPadAt (static_cast<int> (c.instrument));
        const auto& entries = kit.view.getArticulationPanel().getEntries();
        ASSERT_EQ (entries.size(), c.entries.size());

        for (size_t i = 0; i < entries.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (entries[i].soundName, c.entries[i].soundName);
            EXPECT_EQ (entries[i].mapping, c.entries[i].mapping);
            EXPECT_EQ (entries[i].colour, juce::Colour (c.entries[i].colour));
            EXPECT_EQ (entries[i].hasCtrlRange, c.entries[i].hasRange);
            // The bounds are compared only when a range is shown.
            if (c.entries[i].hasRange)
            {
                EXPECT_EQ (entries[i].ctrlLower, c.entries[i].lower);
                EXPECT_EQ (entries[i].ctrlUpper, c.entries[i].upper);
            }
            EXPECT_EQ (entries[i].mappingGroup, c.entries[i].group);
            EXPECT_EQ (entries[i].trackNames, juce::StringArray ("Snare", "Track 2")) << "the pad's preview channels";
        }
    }

    // The panel's name is the pad's; its mapping choices are the standard ones.
    EXPECT_EQ (kit.view.getArticulationPanel().getEntries()[0].soundPath, "sounds/lone.k-studio");
    EXPECT_EQ (kit.view.getArticulationPanel().getEntries().size(), 3u);
    EXPECT_EQ (kalvor::pluginhost::capturegrouping::standardArticulationNames().size(), 24u);
}

TEST (KitViewPanel, EachInstrumentGetsItsExpandedGroupsAndScrollPositionBack)
{
    KitView kit;
    kit.open (panelKit());

    kit.view.selectPad (kit.pad (0), false);
    // Group 0 of instrument 0 is the hihat pair. The instrument starts with no group expanded, so
    // the click expands it.
    auto* collapse = kalvor::testsupport::findComponentByIdAs<juce::Button> (kit.view, "kit-articulation-group-collapse-0");
    ASSERT_NE (collapse, nullptr);
    collapse->triggerClick();
    // The test waits, handling queued messages, until the view state holds the group's key.
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return kit.view.getArticulationPanel().getViewState().expandedGroups.contains ("mapping:hihat"); }));

    auto& list = panelList (kit.view);
    // An oversized position is clamped to the furthest scroll, which must lie past 0.
    list.setViewPosition (0, 100000);
    const auto scrolled = list.getViewPosition();
    ASSERT_GT (scrolled.y, 0);

    // Selecting another pad stores instrument 0's groups and scroll position. Instrument 1, never
    // touched, starts collapsed at the top.
    kit.view.selectPad (kit.pad (1), false);
    EXPECT_TRUE (kit.view.getArticulationPanel().getViewState().expandedGroups.isEmpty()) << "the other instrument starts collapsed";
    EXPECT_EQ (panelList (kit.view).getViewPosition(), juce::Point<int>());

    // Coming back to instrument 0 restores both its expanded group and its scroll position.
    kit.view.selectPad (kit.pad (0), false);
    EXPECT_EQ (kit.view.getArticulationPanel().getViewState().expandedGroups, juce::StringArray ("mapping:hihat"));
    EXPECT_EQ (panelList (kit.view).getViewPosition(), scrolled);

    // One stored panel state per instrument.
    ASSERT_EQ (kit.view.getPanelStates().size(), 4u);
    EXPECT_EQ (kit.view.getPanelStates()[1].expandedGroups, juce::StringArray());
}

TEST (KitViewPanel, AGroupShrunkToOneLosesItsExpandedKey)
{
    KitView kit;
    kit.open (panelKit());

    kit.view.selectPad (kit.pad (0), false);
    kalvor::testsupport::findComponentByIdAs<juce::Button> (kit.view, "kit-articulation-group-collapse-0")->triggerClick();
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return kit.view.getArticulationPanel().getViewState().expandedGroups.size() == 1; }));
    kit.view.selectPad (kit.pad (1), false);
    ASSERT_EQ (kit.view.getPanelStates()[0].expandedGroups, juce::StringArray ("mapping:hihat"));

    // An edit gives the open hi-hat another mapping (as a mapping edit would), and the
    // next refill drops the key, so a group formed again later starts collapsed.
    auto& document = const_cast<rapidjson::Document&> (kit.view.getDocument());
    // The open hi-hat gets another mapping, leaving its group with one member, so
    // showInstrumentInPanel drops the key.
    document["instruments"][0]["articulations"][1]["mapping"].SetString ("open");
    kit.view.showInstrumentInPanel();
    EXPECT_TRUE (kit.view.getPanelStates()[0].expandedGroups.isEmpty());

    // Restoring the mapping does not restore the dropped key.
    document["instruments"][0]["articulations"][1]["mapping"].SetString ("hihat");
    kit.view.selectPad (kit.pad (0), false);
    EXPECT_TRUE (kit.view.getArticulationPanel().getViewState().expandedGroups.isEmpty());
}

TEST (KitViewPanel, TheSelectionIsClearedWhenItsInstrumentOrArticulationIsGone)
{
    KitView kit;
    kit.open (panelKit());
    kit.view.selectPadAt (2);
    kit.view.selectArticulation (1);
    ASSERT_EQ (kit.view.getSelectedArticulation(), 1);

    // Instrument 2 has two articulations, so index 7 is ignored and the selection stays.
    kit.view.selectArticulation (7); // outside the instrument: ignored
    EXPECT_EQ (kit.view.getSelectedArticulation(), 1);

    auto& document = const_cast<rapidjson::Document&> (kit.view.getDocument());
    // Removing the selected last articulation and refilling the panel clears the articulation
    // selection but keeps the instrument.
    document["instruments"][2]["articulations"].PopBack();
    kit.view.showInstrumentInPanel();
    EXPECT_EQ (kit.view.getSelectedArticulation(), -1);
    EXPECT_EQ (kit.view.getSelectedInstrument(), std::optional<size_t> (2));

    // With two instruments left, index 2 no longer exists: the instrument selection is cleared and
    // the panel shows no instrument.
    document["instruments"].PopBack();
    document["instruments"].PopBack();
    kit.view.showInstrumentInPanel();
    EXPECT_FALSE (kit.view.getSelectedInstrument().has_value());
    EXPECT_FALSE (kit.view.getArticulationPanel().hasInstrument());
}

TEST (KitViewPanel, PreviewChannelsOfTheSelectedPadReachThePanel)
{
    KitView kit;
    kit.open (panelKit());
    kit.view.selectPadAt (0);

    // Changing the selected pad's channel updates every panel entry without selecting the pad
    // again.
    kit.pad (0).setPreviewChannel (1);

    for (const auto& entry : kit.view.getArticulationPanel().getEntries())
        EXPECT_EQ (entry.previewChannel, 1);

    // Another pad's channel stays its own.
    kit.pad (1).setPreviewChannel (1);
    kit.pad (0).setPreviewChannel (0);
    EXPECT_EQ (kit.view.getArticulationPanel().getEntries()[0].previewChannel, 0);
    EXPECT_EQ (kit.view.selectedPreviewTrack(), 0);
}
