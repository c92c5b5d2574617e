// Session folders across runs: this run's locked folder and "session.json", its removal
// at a normal end, and turning the folders of earlier runs into report archives.

#include "app/crash/Crash.h"
#include "app/crash/CrashHelperProtocol.h"
#include "app/crash/CrashSessionFiles.h"

#include "app/Temporaries.h"
#include "app/Utf8Text.h"
#include "app/platform/EntryLock.h"
#include "app/platform/PlatformFolders.h"
#include "app/platform/PlatformProcesses.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvor::studio::crash
{
    namespace
    {
        /** Crash collection's state for this run, between initialise() and finish(). */
        struct CollectionState
        {
            // Crash-reports folder set by initialise; parent of "Sessions", "Reports" and
            // "Presented".
            juce::File root;
            // This run's session folder; an empty File means there is no session, because it was
            // never created, failed, or has been closed.
            juce::File sessionFolder;
            // Last session-creation failure, copied into preparePendingReports' result.
            juce::String errorText;
            // Held for the whole run; other runs' examineSessionFolder leaves a folder with a held
            // lock alone.
            std::unique_ptr<platform::EntryLock> sessionLock;
        };

        /** Guards the state, the initialisation problem and all file work here, so a
            background check and the message thread's calls never overlap. */
        juce::CriticalSection& collectionMutex()
        {
            // Function-local statics are built on first use with thread-safe initialisation,
            // independent of static construction order.
            static juce::CriticalSection mutex;
            return mutex;
        }

        std::unique_ptr<CollectionState>& state()
        {
            // Null before initialise and after finish; isInitialised and preparePendingReports
            // test exactly this.
            static std::unique_ptr<CollectionState> current;
            return current;
        }

        juce::String& problem()
        {
            // Kept outside the state so initialise can set it even when building the state throws;
            // it overrides any other error text in preparePendingReports.
            static juce::String text;
            return text;
        }

        juce::File sessionsFolder (const CollectionState& s) { return s.root.getChildFile ("Sessions"); }
        juce::File reportsFolder (const CollectionState& s) { return s.root.getChildFile ("Reports"); }

        juce::File createSession (CollectionState& s, const juce::String& applicationVersion)
        {
            // A second call returns the existing folder instead of starting another session.
            if (s.sessionFolder != juce::File())
                return s.sessionFolder;

            s.errorText.clear();
            const auto sessionId = makeSessionId();
            s.sessionFolder = sessionsFolder (s).getChildFile (sessionId);

            // The Reports folder is created here too; a failure of either clears the session
            // folder field.
            if (s.sessionFolder.createDirectory().failed() || reportsFolder (s).createDirectory().failed())
            {
                s.errorText = "Crash collection could not create its session folder. Check folder permissions and available disk space.";
                s.sessionFolder = juce::File();
                return {};
            }

            s.sessionLock = std::make_unique<platform::EntryLock>();

            if (! s.sessionLock->tryLock (pathOf (s.sessionFolder)))
            {
                s.errorText = "Crash collection could not lock its session folder.";
                s.sessionLock.reset();
                s.sessionFolder = juce::File();
                return {};
            }

            // session.json is written only after the lock is held.
            const auto metadata = makeSessionMetadata (sessionId, applicationVersion, juce::Time::getCurrentTime());

            if (! saveJsonFile (s.sessionFolder.getChildFile ("session.json"), metadata))
            {
                s.errorText = "Crash collection could not save its session metadata. Check folder permissions and available disk space.";
                s.sessionLock.reset();
                // On a failed metadata write the folder is deleted and cleared, and control falls
                // through to return the empty File.
                s.sessionFolder.deleteRecursively (false);
                s.sessionFolder = juce::File();
            }

            return s.sessionFolder;
        }

        void markCleanShutdown (CollectionState& s)
        {
            if (s.sessionFolder == juce::File())
                return;

            // The marker is written before deletion, and deletion happens only if that write
            // succeeded, so a folder left half-deleted still carries the marker of a normal close.
            if (writeCrLfTextFile (s.sessionFolder.getChildFile ("clean-shutdown"), "closed normally\n"))
                s.sessionFolder.deleteRecursively (false);

            // The lock is released and the field cleared even when the marker write failed, so a
            // repeat call does nothing.
            s.sessionLock.reset();
            s.sessionFolder = juce::File();
        }

    } // namespace

    void initialise (const juce::String& applicationVersion)
    {
        // The whole start-up, helper launch included, runs under the mutex, so a background check
        // cannot see a half-built state.
        const juce::ScopedLock lock (collectionMutex());

        try
        {
            problem().clear();
            // Replacing the state destroys any earlier one, which releases its lock.
            state() = std::make_unique<CollectionState>();
            state()->root = getCrashReportsFolder();

            const auto sessionFolder = createSession (*state(), applicationVersion);

            if (sessionFolder != juce::File())
            {
                // The helper is started only when a session folder exists.
                startCrashHelper (sessionFolder);

                // A dump-error file present right after the helper start becomes the
                // initialisation problem; the tests show a failed helper start written there.
                if (const auto dumpError = sessionFolder.getChildFile ("windows-dump-error.txt"); dumpError.existsAsFile())
                    problem() = readTextFile (dumpError);
            }
        }
        catch (...)
        {
            // Any exception replaces the problem text; the state may be left partly set.
            problem() = "Crash collection could not be initialized.";
        }
    }

    void finish()
    {
        try
        {
            // The helper is stopped before the mutex is taken.
            stopCrashHelper();

            const juce::ScopedLock lock (collectionMutex());

            // After a recorded crash the folder stays in place, locked until the reset below, so a
            // later run can turn it into a report.
            if (state() != nullptr && ! hasRecordedCrash())
                markCleanShutdown (*state());

            // Resetting the state also drops the lock when markCleanShutdown was skipped.
            state().reset();
            problem().clear();
        }
        catch (const std::exception& e)
        {
            juce::Logger::writeToLog (juce::String ("Could not finish crash reporting: ") + e.what());
        }
        catch (...)
        {
            juce::Logger::writeToLog ("Could not finish crash reporting.");
        }
    }

    PendingReports preparePendingReports()
    {
        PendingReports result;
        const juce::ScopedLock lock (collectionMutex());

        // Without initialise the result carries only an error and no reports.
        if (state() == nullptr)
        {
            result.errorText = "Crash reporting could not be initialized.";
            return result;
        }

        const auto& s = *state();
        const auto now = juce::Time::currentTimeMillis();
        // The session-creation error is a default; a Reports folder failure below or problem()
        // replaces it.
        result.errorText = s.errorText;

        if (reportsFolder (s).createDirectory().failed())
        {
            result.errorText = "Could not create the crash reports folder.";
        }
        else
        {
            // Only direct child folders are examined; each call gets this run's folder so it can
            // skip it.
            for (const auto& folder : sessionsFolder (s).findChildFiles (juce::File::findDirectories, false, "*"))
                examineSessionFolder (s.root, s.sessionFolder, folder, now, result);

            // A killed archive write leaves its temporary file, named like an archive: it is
            // removed once no writer holds it, and never offered.
            temporaries::removeUnheld (pathOf (reportsFolder (s)), [] (const std::string& name)
                                       { return name.starts_with ("KalvorStudio-report-") && temporaries::isTemporaryFileName (name, false); });

            // An archive is offered only when it is no link, a regular non-empty file, not a
            // temporary name and has no "Presented" marker.
            for (const auto& archive : reportsFolder (s).findChildFiles (juce::File::findFiles, false, "KalvorStudio-report-*.zip"))
            {
                if (! isLink (archive) && archive.existsAsFile() && archive.getSize() > 0
                    && ! temporaries::isTemporaryFileName (archive.getFileName().toStdString(), false)
                    && ! getPresentedMarker (s.root, archive).existsAsFile())
                    result.reports.add (archive);
            }
        }

        if (problem().isNotEmpty())
            result.errorText = problem();

        return result;
    }

    void markReportsPresented (const juce::Array<juce::File>& archives)
    {
        const juce::ScopedLock lock (collectionMutex());

        if (state() == nullptr)
            return;

        const auto& s = *state();

        // When the marker folder cannot be made, nothing is marked and no error is reported.
        if (s.root.getChildFile ("Presented").createDirectory().failed())
            return;

        for (const auto& archive : archives)
            if (archive.getParentDirectory() == reportsFolder (s) && archive.existsAsFile())
                writeCrLfTextFile (getPresentedMarker (s.root, archive), "offered to user\n");
    }

    void showCrashReportsFolder()
    {
        const auto showProblem = [] (const juce::String& message)
        {
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle ("Crash reports")
                                              .withMessage (message)
                                              .withButton ("OK"),
                                          nullptr);
        };

        try
        {
            const auto folder = getReportsFolder();

            // createDirectory also succeeds for an existing folder; a real failure becomes an
            // exception, so its message reaches the box below.
            if (const auto created = folder.createDirectory(); created.failed())
                throw std::runtime_error (created.getErrorMessage().toStdString());

            platform::revealInFileManager (pathOf (folder));
        }
        catch (const std::exception& e)
        {
            showProblem ("The crash reports folder could not be opened.\n\n" + kalvor::studio::juceText (e.what()));
        }
        catch (...)
        {
            showProblem ("The crash reports folder could not be opened.");
        }
    }

    juce::File getCrashReportsFolder()
    {
        // A fixed path below the platform's application data folder, used whenever no state
        // exists.
        return kalvor::studio::fileOf (platform::applicationDataFolder())
            .getChildFile ("kalvor/kalvorstudio/crash-reports");
    }

    juce::File getReportsFolder()
    {
        const juce::ScopedLock lock (collectionMutex());
        // Before initialise or after finish this falls back to the default root.
        const auto root = state() != nullptr ? state()->root : getCrashReportsFolder();
        return root.getChildFile ("Reports");
    }

    void logMessage (const juce::String& text)
    {
        juce::Logger::writeToLog ("Crash reporting: " + text);
    }

    bool isInitialised()
    {
        const juce::ScopedLock lock (collectionMutex());
        return state() != nullptr;
    }

    juce::String initialisationProblem()
    {
        const juce::ScopedLock lock (collectionMutex());
        return problem();
    }
} // namespace kalvor::studio::crash
