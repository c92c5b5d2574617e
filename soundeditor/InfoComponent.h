#pragma once

#include "sound/DrumImporter.h"
#include "soundeditor/ValueWithLambda.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** The "Sound properties" panel of the sound editor: the open sound's name, its chopping
    and round-robin settings and its crossfading switch as property rows. Each row writes
    its setting into the importer and, where the samples change, starts the importer's
    recalculation; the hit-detection row changes the process-wide display threshold and
    tells the listeners instead. The rows are rebuilt whenever the importer reports new
    settings, so they never show a stale value. Message thread only. */
class InfoComponent : public juce::Component,
                      public DrumImporter::Listener
{
public:
    /** Hears of the hit-detection threshold row. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The threshold row moved to this value in dB. */
        virtual void hitDetectionThresholdChanged (float /*thresholdDb*/) {}
    };

    /** A panel without an importer. */
    InfoComponent();
    ~InfoComponent() override;

    /** Rebuilds the rows from this importer (null allowed). */
    void infoUpdated (DrumImporter* importer) override;

    /** Replaces every row by new ones built from the importer's current settings. */
    void rebuildPanels (DrumImporter* importer);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Lets the user choose audio files, several when allowMultiple, in a chooser titled
        title that starts in the last sound folder. A local choice makes its folder the
        last sound folder (saved). onChosen, which must be set, receives the choice (empty
        when cancelled). */
    void selectFiles (bool allowMultiple, const juce::String& title, std::function<void (const juce::Array<juce::URL>&)> onChosen);

    /** The importer the rows edit; may be null. */
    DrumImporter* getImporter() const noexcept { return importer; }

    /** The property row of this name, null when there is none. */
    juce::PropertyComponent* findProperty (const juce::String& name) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void addNameRows (juce::Array<juce::PropertyComponent*>& rows);
    void addSliderRows (juce::Array<juce::PropertyComponent*>& rows);
    void addToggleRows (juce::Array<juce::PropertyComponent*>& rows);
    void recalculate();

    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<juce::ConcertinaPanel> concertina;
    ValueWithLambda crossFadingValue;
    DrumImporter* importer = nullptr;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::DummyCriticalSection>> listeners;
    juce::PropertyPanel* propertyPanel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoComponent)
};
