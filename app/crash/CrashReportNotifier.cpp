/*
 * Hides the notifier's work in Impl, a timer on the message thread that drives one background
 * check and the boxes that follow it. The first tick, one second after construction, starts a
 * worker thread running preparePendingReports; the timer then polls every 100 ms until the worker
 * sets resultReady, joins it and moves its result out. Reports, or a failure not yet shown, wait
 * in waiting until no modal component is open, checked every 250 ms, and are then shown; a result
 * asking to check again restarts the timer at 3000 ms. Box callbacks hold a weak copy of
 * aliveToken, so a box answered after Impl is gone does nothing.
 */
#include "app/crash/CrashReportNotifier.h"
#include "app/Utf8Text.h"

#include "app/Utf8Text.h"

#include "app/ScopedMessageBox.h"
#include "app/crash/Crash.h"

#include "app/platform/PlatformProcesses.h"

#include <atomic>
#include <optional>
#include <thread>

namespace kalvor::studio::crash
{
    class CrashReportNotifier::Impl final : private juce::Timer
    {
    public:
        explicit Impl (juce::Component& mainWindow)
            : window (&mainWindow)
        {
            // The first check starts one second after construction.
            startTimer (1000);
        }

        // Order matters: no new tick starts a check, callbacks fired by closing the box find the
        // token expired, and the worker, which writes into this object, is joined last.
        ~Impl() override
        {
            stopTimer();
            aliveToken.reset();
            messageBox.close();

            if (worker.joinable())
                worker.join();
        }

        bool isIdle() const
        {
            // While reports wait for another box the timer keeps running, so the notifier is not
            // idle then.
            return ! isTimerRunning() && ! worker.joinable() && ! messageBox.isOpen();
        }

        bool isWaitingForOtherBoxes() const { return waiting.has_value(); }

    private:
        juce::Component::SafePointer<juce::Component> window;
        // Its only use is the weak_ptr each box callback tests; the int's value is never read.
        std::shared_ptr<int> aliveToken = std::make_shared<int> (0);
        ScopedMessageBox messageBox;
        std::thread worker;
        // Set by the worker after pending is written and read by the timer before the join;
        // pending itself is read only after the join.
        std::atomic<bool> resultReady { false };
        PendingReports pending;
        std::optional<PendingReports> waiting;
        // Set by the first failure box, so a failure is shown once per run and later ones are only
        // logged.
        bool failureShown = false;

        static constexpr int laterCheckMs = 3000;
        static constexpr int otherBoxCheckMs = 250;

        void timerCallback() override
        {
            if (window == nullptr)
            {
                stopTimer();
                return;
            }

            if (waiting.has_value())
            {
                showWhenNoOtherBoxIsOpen();
                return;
            }

            // No worker yet: this tick starts one; a joinable worker means a check is running or
            // has finished.
            if (! worker.joinable())
            {
                startCheck();
                return;
            }

            if (! resultReady.load())
                return;

            // Joined before pending is read, then reset so a later check starts from an empty
            // result.
            worker.join();
            stopTimer();
            const auto result = std::move (pending);
            pending = {};

            if (result.errorText.isNotEmpty())
                logMessage (result.errorText);

            // Shown when there are reports or an error not yet shown; otherwise a result asking
            // for it is checked again after 3000 ms, else the timer stays stopped.
            if (! result.reports.isEmpty() || (result.errorText.isNotEmpty() && ! failureShown))
            {
                waiting = result;
                showWhenNoOtherBoxIsOpen();
            }
            else if (result.checkAgainLater)
            {
                startTimer (laterCheckMs);
            }
        }

        /** A box opened over another question would hide it, or be hidden by it, and take
            the clicks meant for it: the reports wait until nothing else is asked. */
        void showWhenNoOtherBoxIsOpen()
        {
            // Without the manager no modal component exists; while any is open the check repeats
            // every 250 ms.
            if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating(); modal != nullptr && modal->getNumModalComponents() > 0)
            {
                startTimer (otherBoxCheckMs);
                return;
            }

            stopTimer();
            const auto result = std::move (*waiting);
            waiting.reset();

            // Reports win over an error text in the same result, which was already logged.
            if (! result.reports.isEmpty())
                showReports (result);
            else
                showFailure (result.errorText, result.checkAgainLater);
        }

        void startCheck()
        {
            resultReady = false;

            try
            {
                // The worker captures this; the destructor joins it, so it never outlives the
                // object.
                worker = std::thread ([this]
                                      { checkPendingReports(); });
                startTimer (100);
            }
            catch (const std::exception& e)
            {
                // No thread could be started: no check runs, and the failure box, shown at most
                // once, asks for no later check.
                stopTimer();
                logMessage (kalvor::studio::juceText (e.what()));

                if (! failureShown)
                    showFailure (kalvor::studio::juceText (e.what()), false);
            }
        }

        void checkPendingReports()
        {
            try
            {
                // Every exception is caught here, since one escaping a std::thread function ends
                // the process through std::terminate.
                pending = preparePendingReports();
            }
            catch (const std::exception& e)
            {
                pending = {};
                pending.errorText = kalvor::studio::juceText (e.what());
            }
            catch (...)
            {
                pending = {};
                pending.errorText = "Could not prepare diagnostic reports.";
            }

            // Set last, after pending is complete.
            resultReady = true;
        }

        void showFailure (const juce::String& errorText, bool checkAgainLater)
        {
            failureShown = true;
            std::weak_ptr<int> alive = aliveToken;

            messageBox = ScopedMessageBox::show (juce::MessageBoxOptions()
                                                     .withIconType (juce::MessageBoxIconType::WarningIcon)
                                                     .withTitle ("Could not prepare crash report")
                                                     .withMessage ("Studio could not prepare a diagnostic ZIP.\n\n" + errorText
                                                                   + "\n\nRestart Studio to retry. Any completed reports remain available in Help > Show crash reports folder.")
                                                     .withButton ("OK")
                                                     .withAssociatedComponent (window.getComponent()),
                                                 [this, alive, checkAgainLater] (int)
                                                 {
                                                     // Re-arms only while Impl exists and the failed
                                                     // check asked for another.
                                                     if (! alive.expired() && checkAgainLater)
                                                         startTimer (laterCheckMs);
                                                 });
        }

        void showReports (const PendingReports& found)
        {
            const bool several = found.reports.size() > 1;
            std::weak_ptr<int> alive = aliveToken;

            messageBox = ScopedMessageBox::show (juce::MessageBoxOptions()
                                                     .withIconType (juce::MessageBoxIconType::InfoIcon)
                                                     .withTitle (several ? "Previous session reports ready" : "Previous session report ready")
                                                     .withMessage (juce::String (several ? "Diagnostic ZIPs are ready for previous Studio sessions that did not finish normally."
                                                                                         : "A diagnostic ZIP is ready for a previous Studio session that did not finish normally.")
                                                                   + "\n\nThis can happen after a crash, a forced quit, or stopping the debugger."
                                                                   + "\n\nNothing is sent automatically. You can find the reports later in Help > Show crash reports folder.")
                                                     .withButton (several ? "Reveal reports" : "Reveal report")
                                                     .withButton ("Later")
                                                     .withAssociatedComponent (window.getComponent()),
                                                 [this, alive, archives = found.reports, again = found.checkAgainLater] (int result)
                                                 {
                                                     if (! alive.expired())
                                                         handleReportsChoice (result, archives, again);
                                                 });
        }

        void handleReportsChoice (int result, const juce::Array<juce::File>& archives, bool checkAgainLater)
        {
            // Result 1 is the first button, "Reveal"; one archive is shown in the file manager,
            // several open the reports folder.
            if (result == 1)
            {
                if (archives.size() == 1)
                {
                    try
                    {
                        platform::revealInFileManager (pathOf (archives.getFirst()));
                    }
                    catch (const std::exception& e)
                    {
                        logMessage (kalvor::studio::juceText (e.what()));
                    }
                }
                else
                {
                    showCrashReportsFolder();
                }
            }

            // Recorded whichever button was chosen, so each archive is offered once; a failure
            // here is only logged.
            if (isInitialised())
            {
                try
                {
                    markReportsPresented (archives);
                }
                catch (const std::exception& e)
                {
                    logMessage (kalvor::studio::juceText (e.what()));
                }
                catch (...)
                {
                    logMessage ("Could not record that diagnostic reports were shown.");
                }
            }

            // Another check 3000 ms later when the prepared result asked for one.
            if (checkAgainLater)
                startTimer (laterCheckMs);
        }
    };

    CrashReportNotifier::CrashReportNotifier (juce::Component& mainWindow)
        : impl (std::make_unique<Impl> (mainWindow))
    {
    }

    CrashReportNotifier::~CrashReportNotifier() = default;

    bool CrashReportNotifier::isIdle() const
    {
        return impl->isIdle();
    }

    bool CrashReportNotifier::isWaitingForOtherBoxes() const
    {
        return impl->isWaitingForOtherBoxes();
    }
} // namespace kalvor::studio::crash
