/*
 * Tests that each row of the info panel shows a DrumImporter's settings and writes edits back into
 * it, and which edits make the importer post a statistics recalculation. PanelOnSound builds an
 * importer holding one long-WAV track of the shared hits, a recorder that hears it, and a panel
 * given the importer once. takeRecalculations counts the "stats" events delivered since its last
 * call and clears them. Rows are found by property name and their controls by a search of the
 * row's children, and controls are driven with synchronous notifications so their effects can be
 * checked on the next line.
 */
#include "SoundEditorTestSupport.h"

#include "soundeditor/HitDetector.h"
#include "testsupport/MouseEvents.h"

#include <functional>
#include <gtest/gtest.h>

using namespace editortest;

namespace
{
    // Depth-first in child order: each child is tested before its descendants and before its later
    // siblings, so the first match in that order is returned, or nullptr when the whole subtree
    // holds none.
    template <typename ChildClass>
    ChildClass* findChild (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<ChildClass*> (child))
                return found;

            if (auto* found = findChild<ChildClass> (*child))
                return found;
        }

        return nullptr;
    }

    juce::Slider& sliderOf (InfoComponent& panel, const juce::String& row)
    {
        auto* property = panel.findProperty (row);
        auto* slider = property != nullptr ? findChild<juce::Slider> (*property) : nullptr;

        // Throws with the row name when either the row or its slider is missing, so the test fails
        // with a message instead of dereferencing null.
        if (slider == nullptr)
            throw std::runtime_error ("no slider row " + row.toStdString());

        return *slider;
    }

    /** An editor importer with one track of the hits, heard by a recorder, shown in a panel. */
    struct PanelOnSound
    {
        PanelOnSound()
        {
            importer->addListener (&recorder);
            soundtest::addLongWavTrack (*importer, folder, "take.wav", soundtest::hitsAt (hitPositions, hitLevels, soundLength), initialCuts);
            // Delivering the set-up's postings before clearing the recorder leaves each test
            // counting only what its own edits cause.
            soundtest::deliverPostedMessages();
            recorder.events.clear();
            panel.setSize (240, 600);
            panel.infoUpdated (importer.get());
        }

        // The importer is shared and can outlive this struct, so the recorder is taken off its
        // listeners before the recorder member is destroyed.
        ~PanelOnSound() { importer->listeners.remove (&recorder); }

        int takeRecalculations() { return editortest::takeRecalculations (recorder); }

        kalvor::testsupport::TestFolder folder;
        soundtest::RecordingListener recorder;
        std::shared_ptr<DrumImporter> importer = std::make_shared<DrumImporter> (true);
        InfoComponent panel;
    };

    // Keeps every threshold it is told of, in order, so a test checks both the values and how many
    // notifications came.
    struct ThresholdListener : InfoComponent::Listener
    {
        void hitDetectionThresholdChanged (float thresholdDb) override { values.push_back (thresholdDb); }
        std::vector<float> values;
    };
} // namespace

TEST (InfoComponent, EverySliderWritesItsSettingIntoTheImporter)
{
    struct Case
    {
        const char* row;
        double value;
        // applied checks the importer field in its own units (the Trans-Dur. slider's 120 becomes
        // a transientDuration of 0.12), and recalculates says whether the edit must post exactly
        // one statistics event or none.
        std::function<bool (const DrumImporter&)> applied;
        bool recalculates;
    };

    const Case cases[] {
        { "Trans-Smooth.", 0.3, [] (const DrumImporter& i)
          { return std::abs (i.transientAttack - 0.3) < 1e-9; },
          false },
        { "Trans-Dur.", 120.0, [] (const DrumImporter& i)
          { return std::abs (i.transientDuration - 0.12) < 1e-9; },
          false },
        { "Silence-Db", -60.0, [] (const DrumImporter& i)
          { return i.silenceDb == -60.0f; },
          true },
        { "Max Chop-Secs", 0.5, [] (const DrumImporter& i)
          { return std::abs (i.maxChopLength - 0.5) < 1e-9; },
          true },
        { "Separation-Db", 3.0, [] (const DrumImporter& i)
          { return i.separationDb == 3.0f; },
          true },
        { "Fade out", 120.0, [] (const DrumImporter& i)
          { return i.sampleFadeOutMs == 120; },
          true },
        { "Choke time", 0.5, [] (const DrumImporter& i)
          { return std::abs (i.chokeTime - 0.5) < 1e-9; },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        // A fresh panel and importer per case, so no setting or recalculation count carries over
        // from the previous row.
        PanelOnSound sound;
        sliderOf (sound.panel, c.row).setValue (c.value, juce::sendNotificationSync);
        EXPECT_TRUE (c.applied (*sound.importer));
        EXPECT_EQ (sound.takeRecalculations(), c.recalculates ? 1 : 0);
    }
}

TEST (InfoComponent, RowsShowTheImporterAndAreRebuiltOnEveryInfoUpdate)
{
    PanelOnSound sound;
    // Set directly on the importer; nothing reaches the panel until the posting below is
    // delivered.
    sound.importer->transientDuration = 0.005;
    sound.importer->name = "Snare";
    sound.importer->updateInfo();

    // The importer's info posting rebuilds the panel (it is a listener through the page).
    sound.importer->addListener (&sound.panel);
    soundtest::deliverPostedMessages();
    sound.importer->listeners.remove (&sound.panel);

    // The 0.005 seconds in transientDuration is shown as 5 milliseconds on the slider.
    EXPECT_EQ (sliderOf (sound.panel, "Trans-Dur.").getValue(), 5.0);
    auto* name = dynamic_cast<juce::TextPropertyComponent*> (sound.panel.findProperty ("Sound Name"));
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->getText(), "Snare");

    // Editing the name writes it into the importer at once (the editor needs a window).
    sound.panel.addToDesktop (0);
    sound.panel.setVisible (true);
    auto* label = findChild<juce::Label> (*name);
    ASSERT_NE (label, nullptr);
    label->showEditor();
    ASSERT_NE (label->getCurrentTextEditor(), nullptr);
    label->getCurrentTextEditor()->setText ("Snare top");
    // false keeps the typed text rather than discarding it, so the label commits "Snare top" and
    // the panel passes it on.
    label->hideEditor (false);
    EXPECT_EQ (sound.importer->name, "Snare top");
    EXPECT_TRUE (soundtest::logged ("[debug]: text property: Snare top"));
    sound.panel.removeFromDesktop();
}

TEST (InfoComponent, WithoutAnImporterRowsShowDefaultsAndOnlyTheThresholdActs)
{
    InfoComponent panel;
    panel.setSize (240, 600);
    ThresholdListener listener;
    panel.addListener (&listener);

    EXPECT_EQ (sliderOf (panel, "Silence-Db").getValue(), 0.0);
    EXPECT_EQ (sliderOf (panel, "RMS Window-ms").getValue(), 50.0);
    EXPECT_EQ (sliderOf (panel, "Hit Detect-Db").getValue(), getHitDetectionThresholdDb());

    // The threshold row acts without an importer: it sets the value read by
    // getHitDetectionThresholdDb and notifies each panel listener once.
    sliderOf (panel, "Hit Detect-Db").setValue (-30.0, juce::sendNotificationSync);
    EXPECT_EQ (getHitDetectionThresholdDb(), -30.0f);
    EXPECT_EQ (listener.values, (std::vector<float> { -30.0f }));
    // Puts the global threshold back to -50 dB so later tests do not start at -30, and removes the
    // listener before it goes out of scope.
    setHitDetectionThresholdDb (-50.0f);
    panel.removeListener (&listener);
}

TEST (InfoComponent, GroupingAndRmsWindowChangeOnlyWhenTheyChange)
{
    PanelOnSound sound;
    // Combo ids are the grouping plus one: id 1 selects grouping 0, id 2 selects grouping 1, shown
    // as "RMS".
    ASSERT_EQ (sound.importer->roundRobinGrouping, 1);

    auto* grouping = findChild<juce::ComboBox> (*sound.panel.findProperty ("RR Grouping"));
    ASSERT_NE (grouping, nullptr);
    EXPECT_EQ (grouping->getText(), "RMS");

    grouping->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (sound.importer->roundRobinGrouping, 0);
    EXPECT_EQ (sound.takeRecalculations(), 1);

    // The same choice again changes nothing; back to RMS regroups once.
    grouping->setSelectedId (2, juce::sendNotificationSync);
    // Of the two identical selections only the first regroups; the repeat posts no further
    // recalculation.
    grouping->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (sound.takeRecalculations(), 1);

    // The window applies when the slider is let go.
    auto& window = sliderOf (sound.panel, "RMS Window-ms");
    // A 200-pixel width makes the press at x 20 and the drag to x 120 map to different values.
    window.setBounds (0, 0, 200, 24);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> press { 20.0f, 12.0f }, moved { 120.0f, 12.0f };
    window.mouseDown (kalvor::testsupport::mouseEventAt (window, press, left));
    window.mouseDrag (kalvor::testsupport::mouseDragEventAt (window, press, moved, left));
    // Posted messages are delivered while the button is still down, so a value applied
    // asynchronously during the drag would show here.
    soundtest::deliverPostedMessages();
    EXPECT_EQ (sound.importer->rmsWindowMs, 50) << "nothing while dragging";
    window.mouseUp (kalvor::testsupport::mouseDragEventAt (window, press, moved, {}));
    soundtest::deliverPostedMessages();
    EXPECT_EQ (sound.importer->rmsWindowMs, static_cast<int> (window.getValue()));
    EXPECT_NE (sound.importer->rmsWindowMs, 50);
    EXPECT_EQ (sound.takeRecalculations(), 1);
}
