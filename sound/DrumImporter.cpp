/*
 * Handles the importer's lifecycle and its change notifications. Construction and clear reset the
 * sound and record its project text as saved. Every change is announced through post, which queues
 * a call on the message thread only while notifications are on. Each update method captures the
 * current list pointers and copies of its plain values when it is called, and those are what the
 * listener receives. A weak reference makes a queued call do nothing once the importer is gone,
 * and each round reaches only listeners still registered. The setters recalculate through
 * calculateAlternativeSamples.
 */
#include "sound/DrumImporter.h"

#include "app/Utf8Text.h"

DrumImporter::DrumImporter (bool notificationsOn)
    : notificationsEnabled (notificationsOn),
      projectDocument (std::make_shared<rapidjson::Document> (rapidjson::kObjectType))
{
    // Recording the empty sound's text as saved makes hasUnsavedChanges report false until
    // something changes.
    savedProjectText = toJson();
}

DrumImporter::~DrumImporter()
{
    // Tracks are shared, so one may outlive this importer; with its delegate cleared it no longer
    // calls cutsChanged on a destroyed object.
    for (auto& track : *tracks)
        track->delegate = nullptr;

    // masterReference comes from JUCE_DECLARE_WEAK_REFERENCEABLE; clearing it makes the
    // WeakReference held by every queued post return null, so those posts return without touching
    // this object.
    masterReference.clear();
}

void DrumImporter::clear()
{
    // New document and sample-list objects are made rather than the old ones emptied, so a
    // listener still holding a pointer from an earlier posting keeps that list unchanged.
    projectDocument = std::make_shared<rapidjson::Document> (rapidjson::kObjectType);
    fatSamples = std::make_shared<FatSampleList>();

    for (auto& track : *tracks)
        track->delegate = nullptr;

    // Only the contents go, after the delegates are detached; the list object itself is kept, as
    // the tracks field requires.
    tracks->clear();
    trackSourceNames.clear();
    layerMaxDb.clear();
    alternativeSampleDbRanges.clear();

    if (stats != nullptr)
        stats->clear();

    name.clear();
    transientMode.clear();
    transientAttack = 0.0;
    transientDuration = 0.0;
    // These values equal the header's initial values, so a cleared importer has the settings of a
    // new one.
    silenceDb = -85.0f;
    maxChopLength = 0.0;
    sampleFadeOutMs = 20;
    chokeTime = 0.0;
    selfDampening = false;
    crossFading = false;
    separationDb = 2.0f;
    maxRoundRobins = 0;
    roundRobinGrouping = 1;
    rmsWindowMs = 50;
    longestTrackLength = 0;
    sampleRate = -1.0;
    individualWavs = false;
    fileExportType = "wav24bit";
    reservedStatsValue = 0.0;

    projectFile.clear();
    projectFolder.clear();
    exportPath.clear();

    // The tracks are gone, so toJson has no tracks without a sample rate to refuse; the empty
    // sound becomes the saved state.
    savedProjectText = toJson();

    updateSamplesStats();
    updateInfo();
    updateFatSamples();
}

void DrumImporter::addListener (Listener* listener)
{
    // The header promises one registration per listener, so registering the same listener twice
    // does not call it twice per round.
    if (listener != nullptr)
        listeners.add (listener);
}

template <typename Call>
void DrumImporter::post (Call&& call)
{
    // Background importers post nothing, so the job thread that uses them never queues work on the
    // message thread.
    if (! notificationsEnabled)
        return;

    // The lambda holds only a weak reference, never ownership, so a queued call cannot keep the
    // importer alive.
    juce::MessageManager::callAsync (
        [importer = juce::WeakReference<DrumImporter> (this), call = std::forward<Call> (call)]
        {
            if (importer.get() == nullptr)
                return;

            // The listeners registered when the round starts, in registration order; one
            // removed meanwhile is skipped, one added meanwhile waits for the next round.
            juce::Array<Listener*> round;
            {
                const auto& registered = importer->listeners.getListeners();
                const juce::ScopedLock lock (registered.getLock());
                // Taking a copy under the list's own lock lets listeners register or unregister
                // during the calls below without disturbing the loop.
                round.addArray (registered);
            }

            for (auto* listener : round)
            {
                if (importer.get() == nullptr)
                    return; // a listener let go of the last owner

                // A listener removed by an earlier call in this round is skipped rather than
                // called after it may have been destroyed.
                if (importer->listeners.contains (listener))
                    call (*listener, *importer.get());
            }
        });
}

void DrumImporter::updateInfo()
{
    post ([] (Listener& listener, DrumImporter& importer)
          { listener.infoUpdated (&importer); });
}

void DrumImporter::updateSamplesStats()
{
    // The division is done in float and then widened, e.g. 20 ms gives 0.02 s at float precision.
    const auto fadeOutSeconds = static_cast<double> (static_cast<float> (sampleFadeOutMs) / 1000.0f);

    // The ranges are copied and the stats and tracks pointers captured now, so the call made later
    // hands over these objects even if the fields are replaced meanwhile.
    post ([statsNow = stats, tracksNow = tracks, fadeOutSeconds, reserved = reservedStatsValue, ranges = alternativeSampleDbRanges] (Listener& listener, DrumImporter&)
          { listener.samplesStatsUpdated (statsNow, tracksNow, fadeOutSeconds, reserved, ranges); });
}

void DrumImporter::updateTracksLoad()
{
    post ([tracksNow = tracks, length = longestTrackLength] (Listener& listener, DrumImporter&)
          { listener.tracksLoaded (tracksNow, length); });
}

void DrumImporter::updateFatSamples()
{
    post ([samplesNow = fatSamples] (Listener& listener, DrumImporter&)
          { listener.fatSamplesUpdated (samplesNow); });
}

void DrumImporter::enableNotifications()
{
    // The flag must be set first, as post drops every call while it is off.
    notificationsEnabled = true;
    updateInfo();
    updateTracksLoad();
    updateSamplesStats();
    updateFatSamples();
}

void DrumImporter::cutsChanged (bool)
{
    // The cutsMoved flag is not consulted; passing false means the chart's ranges are never kept
    // after a cut edit.
    calculateAlternativeSamples (false);
}

void DrumImporter::showWarning (const std::string& title, const std::string& message)
{
    // Background importers show no box, since they run on a job thread.
    if (! notificationsEnabled)
        return;

    // Assigning to messageBox replaces the box shown last.
    messageBox = kalvor::studio::ScopedMessageBox::show (juce::MessageBoxOptions()
                                                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                                                             .withTitle (kalvor::studio::juceText (title))
                                                             .withMessage (kalvor::studio::juceText (message))
                                                             .withButton ("ok "));
}

void DrumImporter::setSeparationDb (float newSeparationDb)
{
    separationDb = newSeparationDb;
    // The chart's ranges were set for the groups of the old separation.
    alternativeSampleDbRanges.clear();
    calculateAlternativeSamples (false);
}
