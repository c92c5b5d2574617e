// A session folder of an earlier run, as a later run finds it: removed when the run closed
// normally, turned into a report archive when it did not.

#include "app/crash/CrashHelperProtocol.h"

#include "app/Utf8Text.h"
#include "app/crash/CrashSessionFiles.h"

#include "app/platform/EntryLock.h"

namespace kalvor::studio::crash
{
    namespace
    {
        constexpr juce::uint64 reportDelayMs = 15000;
    } // namespace

    void examineSessionFolder (const juce::File& root, const juce::File& ownSessionFolder, const juce::File& folder, juce::int64 now, PendingReports& result)
    {
        if (folder == ownSessionFolder || isLink (folder))
            return;

        platform::EntryLock lock;

        if (! lock.tryLock (pathOf (folder)))
            return; // a live run: this one or another studio

        if (isPlainFile (folder.getChildFile ("clean-shutdown")))
        {
            folder.deleteRecursively (false);
            return;
        }

        const auto metadata = loadJsonFile (folder.getChildFile ("session.json"));

        if (! metadata.isObject() || metadata["sessionId"].toString() != folder.getFileName())
            return; // not ours to touch

        const auto recoveryFile = folder.getChildFile ("recovery.json");
        auto recovery = loadJsonFile (recoveryFile);

        if (! recovery.isObject())
        {
            auto* object = new juce::DynamicObject();
            recovery = juce::var (object);
            object->setProperty ("discoveredMs", now);

            if (! saveJsonFile (recoveryFile, recovery))
            {
                result.errorText = "Could not save crash-report recovery information.";
                return;
            }
        }

        juce::Array<juce::File> nativeFiles;
        const auto dump = folder.getChildFile ("crash.dmp");

        if (isPlainFile (dump) && dump.getSize() >= 1)
            nativeFiles.add (dump);

        const auto discovered = static_cast<juce::int64> (recovery["discoveredMs"]);

        // Without a dump, give a run that may still be ending a moment before calling it
        // abandoned. A clock set back makes the difference huge: reported at once. (The
        // difference is taken in unsigned arithmetic, where it is defined for any value
        // the file holds.)
        if (nativeFiles.isEmpty() && static_cast<juce::uint64> (now) - static_cast<juce::uint64> (discovered) < reportDelayMs)
        {
            result.checkAgainLater = true;
            return;
        }

        const auto archive = root.getChildFile ("Reports").getChildFile ("KalvorStudio-report-" + folder.getFileName() + ".zip");
        const auto recordedNative = recovery["hasNativeReport"];
        const bool needsRefresh = ! nativeFiles.isEmpty() && ! (recordedNative.isBool() && static_cast<bool> (recordedNative));

        if (archive.existsAsFile() && archive.getSize() > 0 && ! needsRefresh)
            return;

        if (const auto error = writeReportArchive (folder, archive, metadata, nativeFiles); error.isNotEmpty())
        {
            result.errorText = error;
            return;
        }

        recovery.getDynamicObject()->setProperty ("hasNativeReport", ! nativeFiles.isEmpty());

        if (! saveJsonFile (recoveryFile, recovery))
            result.errorText = "The ZIP was saved, but its recovery status could not be saved.";

        if (needsRefresh)
            getPresentedMarker (root, archive).deleteFile();
    }
} // namespace kalvor::studio::crash
