/*
 * A test fixture for ArticulationPanel: each panel callback adds one line of text to `log`, and
 * `take()` returns and clears those lines. A test calls `show()` to load entries, drives the panel
 * through components it looks up by ID, then compares `take()` with the lines it expects.
 * `entry()` and `withRange()` build the panel's entries. The `interested` field decides how the
 * fixture answers drag-interest queries, and it can be changed between calls.
 */
#pragma once

// An articulation panel whose every callback notes what it was asked, and the look-ups
// the panel's tests reach its rows, groups and strips with (by component ID).

#include "kiteditor/ArticulationPanel.h"
#include "testsupport/ComponentQueries.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace paneltest
{
    // The sound path defaults to the marker text "<with sound>", which is replaced by
    // "sounds/<soundName>.k-studio". For example, entry ("kick", "note1") gets
    // "sounds/kick.k-studio". Any other value, the empty string included, is stored unchanged.
    // Every entry gets the same colour.
    inline ArticulationPanel::Entry entry (const juce::String& soundName, const juce::String& mapping, const juce::String& mappingGroup = {}, const juce::String& soundPath = "<with sound>")
    {
        ArticulationPanel::Entry e;
        e.soundName = soundName;
        e.soundPath = soundPath == "<with sound>" ? "sounds/" + soundName + ".k-studio" : soundPath;
        e.mapping = mapping;
        e.mappingGroup = mappingGroup;
        e.colour = juce::Colour (0xff88ff33);
        return e;
    }

    // Works on its own copy of the entry and sets `hasCtrlRange`, so the range counts as present.
    // Lower and upper are stored as given, with no ordering or bounds applied.
    inline ArticulationPanel::Entry withRange (ArticulationPanel::Entry e, int lower, int upper)
    {
        e.ctrlLower = lower;
        e.ctrlUpper = upper;
        e.hasCtrlRange = true;
        return e;
    }

    inline juce::StringArray lines (std::initializer_list<const char*> texts)
    {
        juce::StringArray result;
        for (const auto* text : texts)
            result.add (text);
        return result;
    }

    // Passed unchanged, as the mapping choices, to every `show()` call. That includes the empty
    // text and the repeated "ride".
    inline const std::vector<juce::String> standardChoices { "snare", "ride", "", "kick", "ride", "hihat" };

    struct PanelFixture
    {
        // Every callback only writes a line to the log. Drag-interest queries return whatever
        // `interested` holds at the moment of the call, so a test can turn drop acceptance off or
        // on without rebuilding the fixture.
        explicit PanelFixture (int width = 420, int height = 1000)
        {
            panel.setSize (width, height);

            panel.onArticulationSelected = [this] (int a)
            { note ("selected " + juce::String (a)); };
            panel.onGroupSelected = [this] (int a)
            { note ("group " + juce::String (a)); };
            panel.onOpenSoundEditor = [this] (int a)
            { note ("open " + juce::String (a)); };
            panel.onPreviewArticulation = [this] (int a)
            { note ("preview " + juce::String (a)); };
            panel.onRemoveArticulation = [this] (int a)
            { note ("remove " + juce::String (a)); };
            panel.onArticulationMappingChanged = [this] (int a, juce::String mapping)
            { note ("mapping " + juce::String (a) + " '" + mapping + "'"); };
            panel.onInstrumentRenamed = [this] (juce::String name)
            { note ("rename '" + name + "'"); };
            panel.onAddArticulation = [this] (juce::Button& anchor)
            { note ("add " + anchor.getComponentID()); };
            panel.onArticulationDragStarted = [this] (int a, juce::Component& row, const juce::MouseEvent&)
            { note ("drag " + juce::String (a) + " " + row.getComponentID()); };
            // The line also records the drag image's size in pixels, such as "420x40", so a test
            // can check the image the panel built for the group.
            panel.onGroupDragStarted = [this] (int a, juce::Component& group, const juce::MouseEvent&, const juce::ScaledImage& image)
            { note ("drag group " + juce::String (a) + " " + group.getComponentID() + " " + juce::String (image.getImage().getWidth()) + "x" + juce::String (image.getImage().getHeight())); };
            panel.isInterestedInArticulationDrag = [this] (const juce::DragAndDropTarget::SourceDetails&)
            { return interested; };
            panel.onDropArticulationInList = [this] (const juce::DragAndDropTarget::SourceDetails&, int position)
            { note ("drop in list " + juce::String (position)); };
            panel.onDropArticulationInGroup = [this] (const juce::DragAndDropTarget::SourceDetails&, int a)
            { note ("drop in group " + juce::String (a)); };
            panel.onDropArticulationOutOfGroup = [this] (const juce::DragAndDropTarget::SourceDetails&, int position)
            { note ("drop out of group " + juce::String (position)); };
            panel.onControllerRangeChanged = [this] (int a, int lower, int upper, bool lowerLimit)
            { note ("range " + juce::String (a) + ": " + juce::String (lower) + "-" + juce::String (upper) + (lowerLimit ? " lower" : " upper")); };
            panel.onLinkCtrlRangesChanged = [this] (bool linked)
            { note (juce::String ("link ") + (linked ? "on" : "off")); };
        }

        // The log is cleared after `setInstrument`, which drops any callbacks fired while the
        // instrument loads. The next `take()` then holds only the requests that follow.
        void show (std::vector<ArticulationPanel::Entry> entries, int selected = -1, ArticulationPanel::ViewState state = {}, const juce::String& name = "Ride")
        {
            panel.setInstrument (name, std::move (entries), standardChoices, selected, std::move (state));
            log.clear();
        }

        void note (const juce::String& request) { log.add (request); }

        /** What the panel requested since the last call. */
        juce::StringArray take()
        {
            auto taken = log;
            log.clear();
            return taken;
        }

        // Throws with the missing ID instead of returning null. A wrong or missing ID then fails
        // the test with a readable message rather than a null dereference.
        template <typename ComponentType = juce::Component>
        ComponentType& find (const juce::String& id)
        {
            auto* found = kalvor::testsupport::findComponentByIdAs<ComponentType> (panel, id);
            if (found == nullptr)
                throw std::runtime_error ("no component " + id.toStdString());
            return *found;
        }

        // Unlike `find`, this never throws, so tests use it to check that a component is absent.
        bool exists (const juce::String& id) { return kalvor::testsupport::findComponentById (panel, id) != nullptr; }

        // Each ID is a fixed prefix plus an articulation index: `row (2)` looks up
        // "kit-articulation-row-2". A group is found by the index of its first member.
        juce::Component& row (int a) { return find ("kit-articulation-row-" + juce::String (a)); }
        juce::Component& group (int first) { return find ("kit-articulation-group-" + juce::String (first)); }
        juce::Label& upperLabel (int a) { return find<juce::Label> ("kit-articulation-range-value-" + juce::String (a)); }
        juce::Component& strip (int a) { return find ("kit-articulation-range-" + juce::String (a)); }
        juce::Component& lowerThumb (int a) { return find ("kit-articulation-range-lower-" + juce::String (a)); }
        juce::Component& upperThumb (int a) { return find ("kit-articulation-range-upper-" + juce::String (a)); }
        juce::Button& button (const juce::String& id) { return find<juce::Button> (id); }

        /** The list's viewport: the panel's first child. */
        juce::Viewport& viewport()
        {
            // Relies on child order. Index 0 must be the viewport, and anything else there, or no
            // child at all, throws.
            auto* found = dynamic_cast<juce::Viewport*> (panel.getChildComponent (0));
            if (found == nullptr)
                throw std::runtime_error ("no viewport");
            return *found;
        }

        /** The upper limits the group members show, row by row. */
        juce::StringArray upperLimits (std::initializer_list<int> members)
        {
            // The labels are read in the order the caller lists the members. A missing label
            // throws through `find`.
            juce::StringArray texts;
            for (const auto a : members)
                texts.add (upperLabel (a).getText());
            return texts;
        }

        ArticulationPanel panel;
        juce::StringArray log;
        bool interested = true;
    };
} // namespace paneltest
