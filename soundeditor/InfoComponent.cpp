/*
 * Builds the sound editor's "Sound properties" panel: a ConcertinaPanel that holds one
 * PropertyPanel of rows for the current DrumImporter. rebuildPanels throws away the whole panel
 * and builds fresh rows from the importer's current values. Each row's callback writes back into
 * the importer and, for the settings that affect the samples, starts the importer's recalculation.
 * The hit-detection row needs no importer: it sets the shared HitDetector threshold and notifies
 * the InfoComponent listeners. selectFiles runs an asynchronous file chooser and remembers the
 * folder of the first local choice in Settings.
 */
#include "soundeditor/InfoComponent.h"

#include "app/FileChoosers.h"
#include "app/Logging.h"
#include "app/Settings.h"
#include "app/Utf8Text.h"
#include "app/WorkflowEdge.h"
#include "soundeditor/DemoSliderPropertyComponent.h"
#include "soundeditor/HitDetector.h"
#include "soundeditor/TextPropertyWithLambda.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioControls.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The value the RMS window slider shows when there is no importer.
    constexpr int defaultRmsWindowMs = 50;

    /** "RMS Window-ms": applied when the slider is let go, through the importer's own rules. */
    class RmsWindowProperty : public juce::SliderPropertyComponent
    {
    public:
        explicit RmsWindowProperty (DrumImporter* importerToEdit)
            : juce::SliderPropertyComponent ("RMS Window-ms", 1.0, 1000.0, 1.0, 1.0),
              importer (importerToEdit)
        {
            slider.setScrollWheelEnabled (false);
            // With notification only on release, setValue runs once when a drag ends instead of on
            // every step, so any regrouping happens once. The scroll wheel is off so that
            // scrolling the panel never changes the window.
            slider.setChangeNotificationOnlyOnRelease (true);
            slider.setTooltip ("RMS grouping measures this many milliseconds from the start of each chop on the first (reference) track, or the whole chop if shorter. Used when RR Grouping is RMS; default 50 ms.");
            // Sets the slider's starting position without a notification, so building the row
            // writes nothing back into the importer.
            slider.setValue (getValue(), juce::dontSendNotification);
        }

        double getValue() const override
        {
            return importer != nullptr ? importer->rmsWindowMs : defaultRmsWindowMs;
        }

        // The slider value is rounded to whole milliseconds before it is handed over; for example,
        // 12.6 becomes 13.
        void setValue (double newValue) override
        {
            if (importer == nullptr)
                return;

            // setRmsWindowMs keeps the range, leaves an equal window alone, and regroups
            // only when grouping by RMS.
            importer->setRmsWindowMs (static_cast<int> (std::nearbyint (newValue)));
        }

    private:
        DrumImporter* importer;
    };

    /** "RR Grouping": peak or RMS levels. */
    class RoundRobinGroupingProperty : public juce::PropertyComponent
    {
    public:
        explicit RoundRobinGroupingProperty (DrumImporter* importerToEdit)
            : juce::PropertyComponent ("RR Grouping", 25),
              importer (importerToEdit)
        {
            comboBox.addItem ("Peak", peakId);
            comboBox.addItem ("RMS", rmsId);
            comboBox.setTooltip ("Compare hits using peak level or the RMS level of the initial window on the first (reference) track. Separation-Db applies to the selected measurement.");
            refresh();
            // The change handler is attached after the first refresh. refresh sets the selection
            // with dontSendNotification in any case, so it never triggers groupingChosen.
            comboBox.onChange = [this]
            { groupingChosen(); };
            addAndMakeVisible (comboBox);
        }

        void refresh() override
        {
            // Only a roundRobinGrouping of 1 shows RMS. Any other value, or no importer, shows
            // Peak.
            const auto rms = importer != nullptr && importer->roundRobinGrouping == 1;
            comboBox.setSelectedId (rms ? rmsId : peakId, juce::dontSendNotification);
        }

    private:
        void groupingChosen()
        {
            if (importer != nullptr)
                importer->setRoundRobinGrouping (comboBox.getSelectedId() == rmsId ? 1 : 0);
        }

        static constexpr int peakId = 1;
        static constexpr int rmsId = 2;

        DrumImporter* importer;
        juce::ComboBox comboBox;
    };

    // Searches depth-first through the whole child tree. Each child is checked by name before its
    // own children, so the first match in child order wins.
    juce::PropertyComponent* findPropertyBelow (const juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* property = dynamic_cast<juce::PropertyComponent*> (child); property != nullptr && property->getName() == name)
                return property;

            if (auto* found = findPropertyBelow (*child, name))
                return found;
        }

        return nullptr;
    }
} // namespace

InfoComponent::InfoComponent()
{
    setOpaque (true);
    // Builds the rows with fallback values at once, so the panel has content before any importer
    // arrives.
    rebuildPanels (nullptr);
}

InfoComponent::~InfoComponent() = default;

void InfoComponent::infoUpdated (DrumImporter* newImporter)
{
    rebuildPanels (newImporter);
}

void InfoComponent::rebuildPanels (DrumImporter* newImporter)
{
    importer = newImporter;

    // The old concertina is detached here. The assignment below then deletes it, and with it the
    // old panel and rows that it owns.
    if (concertina != nullptr)
        removeChildComponent (concertina.get());

    concertina = std::make_unique<juce::ConcertinaPanel>();
    addAndMakeVisible (*concertina);

    auto panel = std::make_unique<juce::PropertyPanel> ("Sound properties");
    juce::Array<juce::PropertyComponent*> rows;
    addNameRows (rows);
    addSliderRows (rows);
    addToggleRows (rows);
    panel->addProperties (rows);

    // The raw pointer is taken before ownership passes to the concertina. It stays valid only
    // until the next rebuild.
    propertyPanel = panel.get();
    const auto contentHeight = panel->getTotalContentHeight();
    concertina->addPanel (0, panel.release(), true);
    // Limits the panel to its rows' height so it never stretches below them. A zero-height header
    // hides the concertina's own header, because paint draws the section title itself.
    concertina->setMaximumPanelSize (propertyPanel, contentHeight);
    concertina->setPanelHeaderSize (propertyPanel, 0);

    // Lays the new concertina out in the current bounds; nothing else would size it until the next
    // resize.
    resized();
}

void InfoComponent::recalculate()
{
    if (importer != nullptr)
        importer->calculateAlternativeSamples (false);
}

void InfoComponent::addNameRows (juce::Array<juce::PropertyComponent*>& rows)
{
    const auto name = importer != nullptr ? kalvor::studio::juceText (importer->name)
                                          : juce::String();

    // The Value starts with a copy of the name. Edits reach importer->name only through the
    // callback, converted with toStdString.
    rows.add (new TextPropertyWithLambda (juce::Value (name), "Sound Name", [this] (const juce::String& text)
                                          {
                                              if (importer != nullptr)
                                                  importer->name = text.toStdString(); }));
}

void InfoComponent::addSliderRows (juce::Array<juce::PropertyComponent*>& rows)
{
    auto* sound = importer;
    // Reads an importer member through a pointer-to-member and converts it to double, or returns
    // the fallback when there is no sound. It captures the importer current at build time, which
    // holds because the rows are rebuilt on every importer change.
    const auto setting = [sound] (auto member, double fallback)
    { return sound != nullptr ? static_cast<double> (sound->*member) : fallback; };

    rows.add (new DemoSliderPropertyComponent ("Trans-Smooth.", 0.0, 1.0, 0.1, setting (&DrumImporter::transientAttack, 0.0), [this] (double value)
                                               {
                                                   if (importer != nullptr)
                                                       importer->transientAttack = value; }));

    // The duration is stored in seconds and shown in milliseconds: a stored 0.025 shows as 25, and
    // moving the slider to 40 stores 0.04.
    rows.add (new DemoSliderPropertyComponent ("Trans-Dur.", 0.0, 200.0, 1.0, setting (&DrumImporter::transientDuration, 0.0) * 1000.0, [this] (double value)
                                               {
                                                   if (importer != nullptr)
                                                       importer->transientDuration = value / 1000.0; }));

    // Silence-Db is narrowed to float and triggers a recalculation. With no importer, the edit is
    // dropped.
    rows.add (new DemoSliderPropertyComponent ("Silence-Db", -100.0, 0.0, 1.0, setting (&DrumImporter::silenceDb, 0.0), [this] (double value)
                                               {
                                                   if (importer == nullptr)
                                                       return;

                                                   importer->silenceDb = static_cast<float> (value);
                                                   recalculate(); }));

    // The display threshold is process-wide and works without a sound.
    rows.add (new DemoSliderPropertyComponent ("Hit Detect-Db", -60.0, 0.0, 1.0, getHitDetectionThresholdDb(), [this] (double value)
                                               {
                                                   // The setter clamps to -100..0 and ignores an
                                                   // unchanged value, but the listeners always receive
                                                   // the slider's raw value, within -60..0.
                                                   setHitDetectionThresholdDb (static_cast<float> (value));
                                                   listeners.call ([value] (Listener& listener)
                                                                   { listener.hitDetectionThresholdChanged (static_cast<float> (value)); }); }));

    rows.add (new DemoSliderPropertyComponent ("Max Chop-Secs", 0.0, 30.0, 0.1, setting (&DrumImporter::maxChopLength, 0.0), [this] (double value)
                                               {
                                                   if (importer == nullptr)
                                                       return;

                                                   // Negative values are raised to 0 before storing, on
                                                   // top of the slider's own minimum of 0.
                                                   importer->maxChopLength = std::max (value, 0.0);
                                                   recalculate(); }));

    rows.add (new DemoSliderPropertyComponent ("Separation-Db", 0.0, 5.0, 0.1, setting (&DrumImporter::separationDb, 0.0), [this] (double value)
                                               {
                                                   if (importer == nullptr)
                                                       return;

                                                   importer->separationDb = static_cast<float> (value);
                                                   // Clears the stored dB ranges before recalculating,
                                                   // so that no ranges from the old separation survive.
                                                   importer->alternativeSampleDbRanges.clear();
                                                   recalculate(); }));

    rows.add (new RoundRobinGroupingProperty (importer));
    rows.add (new RmsWindowProperty (importer));

    rows.add (new DemoSliderPropertyComponent ("Fade out", 0.0, 5000.0, 10.0, setting (&DrumImporter::sampleFadeOutMs, 0.0), [this] (double value)
                                               {
                                                   if (importer == nullptr)
                                                       return;

                                                   // The value is truncated to whole milliseconds. With
                                                   // no tracks, only the sample stats are updated.
                                                   // Otherwise the importer recalculates with true,
                                                   // unlike the false that recalculate() passes.
                                                   importer->sampleFadeOutMs = static_cast<int> (value);

                                                   // The groups do not depend on the fade, so the chart's ranges may stay.
                                                   if (importer->tracks->empty())
                                                       importer->updateSamplesStats();
                                                   else
                                                       importer->calculateAlternativeSamples (true); }));

    rows.add (new DemoSliderPropertyComponent ("Choke time", 0.0, 1.0, 0.1, setting (&DrumImporter::chokeTime, 0.0), [this] (double value)
                                               {
                                                   if (importer != nullptr)
                                                       importer->chokeTime = value; }));
}

void InfoComponent::addToggleRows (juce::Array<juce::PropertyComponent*>& rows)
{
    // The starting value is copied from the importer only when there is one.
    if (importer != nullptr)
        crossFadingValue.value = importer->crossFading;

    // The handler is replaced on each rebuild and reads importer at call time, so toggling with no
    // importer changes nothing.
    crossFadingValue.onChange = [this] (const juce::Value& value)
    {
        if (importer != nullptr)
            importer->crossFading = static_cast<bool> (value.getValue());
    };

    // The toggle edits crossFadingValue.value directly, and that value's onChange handler copies
    // it into the importer.
    rows.add (new juce::BooleanPropertyComponent (crossFadingValue.value, "Crossfading", {}));
}

// Searches only inside the concertina, so before the first rebuild finishes it finds nothing.
juce::PropertyComponent* InfoComponent::findProperty (const juce::String& name) const
{
    return concertina != nullptr ? findPropertyBelow (*concertina, name) : nullptr;
}

//==============================================================================
void InfoComponent::selectFiles (bool allowMultiple, const juce::String& title, std::function<void (const juce::Array<juce::URL>&)> onChosen)
{
    // onChosen must not be empty. It is moved into the async callback, and this function returns
    // before the user chooses.
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (onChosen != nullptr);

    const auto& lastFolder = Settings::getInstance().lastSoundFolder;
    // The chooser is kept in a member so it outlives this call while the dialog is open. A second
    // call replaces it. Only .wav and .flac files are offered.
    fileChooser = filechoosers::make (title, kalvor::studio::fileOf (lastFolder), "*.wav;*.flac", filechoosers::Window::systemDialog);

    // Multiple selection is added only when asked for; otherwise the chooser opens a single file.
    auto chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    if (allowMultiple)
        chooserFlags |= juce::FileBrowserComponent::canSelectMultipleItems;

    fileChooser->launchAsync (chooserFlags, [onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
                              { workflowedge::run ("sound file chooser", [&]
                                                   {
                                                       const auto results = chooser.getURLResults();

                                                       // Only the first result decides the remembered
                                                       // folder. A cancelled dialog gives an empty list,
                                                       // and a non-local URL leaves the setting untouched.
                                                       if (! results.isEmpty() && results.getReference (0).isLocalFile())
                                                       {
                                                           auto& settings = Settings::getInstance();
                                                           settings.lastSoundFolder = kalvor::studio::pathOf (results.getReference (0).getLocalFile().getParentDirectory());

                                                           try
                                                           {
                                                               // A failed save is logged and swallowed, so onChosen
                                                               // still runs with the results.
                                                               settings.save();
                                                           }
                                                           catch (const std::exception& e)
                                                           {
                                                               // The choice stands; only the folder is not remembered.
                                                               studiolog::error ("can't save the last sound folder: {}", e.what());
                                                           }
                                                       }

                                                       // Runs after the folder bookkeeping, including when
                                                       // the dialog was cancelled; in that case it receives
                                                       // an empty array.
                                                       if (onChosen)
                                                           onChosen (results); }); });
}

//==============================================================================
void InfoComponent::paint (juce::Graphics& g)
{
    // The header area is capped at 32 px. A 1 px outline line runs down the right edge whenever
    // there is any height.
    g.fillAll (StudioColours::panelBackground);
    StudioControls::drawSectionHeader (g, { 0, 0, getWidth(), std::min (getHeight(), 32) }, "Sound properties");

    if (getHeight() > 0)
    {
        g.setColour (StudioColours::outline);
        g.fillRect (getWidth() - 1, 0, 1, getHeight());
    }
}

void InfoComponent::resized()
{
    // The concertina sits below a 36 px header, inset 5 px at the sides, 2 px below the header and
    // 2 px at the bottom. In a 200 by 300 component this gives (5, 38, 190, 260). The sizes never
    // go below 0.
    const auto header = std::min (getHeight(), 36);

    if (concertina != nullptr)
        concertina->setBounds (5, header + 2, std::max (getWidth() - 10, 0), std::max (getHeight() - header - 4, 0));
}
