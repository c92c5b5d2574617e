/*
 * Runs each workflow step inside a catch-all that turns any exception into a sentence and logs it
 * with the edge's name. It then runs an optional restore and hands the sentence to the caller's
 * way of showing it. Tests can plant a fault in one of three slots, all guarded by one mutex, and
 * each run strikes them before the step, after it, and inside the restore. ScopedFault fills its
 * slot when it is made and empties it when it ends.
 */
#include "app/WorkflowEdge.h"

#include "app/Logging.h"

#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

namespace workflowedge
{
    namespace
    {
        using Fault = std::function<void (std::string_view)>;

        constexpr std::size_t placeCount = 3;

        std::mutex faultLock;
        // One slot per FaultPlace, indexed by its value; an empty slot means no fault at that
        // place.
        std::array<std::shared_ptr<const Fault>, placeCount> injectedFaults;

        std::shared_ptr<const Fault>& faultSlot (FaultPlace place)
        {
            return injectedFaults.at (static_cast<std::size_t> (place));
        }

        void strikeInjectedFault (FaultPlace place, std::string_view edge)
        {
            // The fault is copied out under the lock and called after the lock is released. So it
            // stays alive if its ScopedFault ends meanwhile, and a fault that makes or ends a
            // ScopedFault does not deadlock on the lock.
            std::shared_ptr<const Fault> fault;
            {
                const std::lock_guard locked (faultLock);
                fault = faultSlot (place);
            }

            if (fault != nullptr)
                (*fault) (edge);
        }

        /** What the action threw, as a sentence to log and show; nothing when it ran through. */
        template <typename Action>
        std::optional<std::string> failureOf (Action&& action)
        {
            try
            {
                action();
                return std::nullopt;
            }
            catch (const std::bad_alloc&)
            {
                return std::string ("There was not enough memory to finish this step.");
            }
            catch (const std::exception& e)
            {
                return std::string (e.what());
            }
            catch (...)
            {
                return std::string ("An unexpected error stopped this step.");
            }
        }

        void showFailure (std::string_view edge, const ShowFailure& show, const std::string& message)
        {
            if (! show)
                return;

            // A throw from show is only logged, so that no exception leaves the edge.
            try
            {
                show (message);
            }
            catch (...)
            {
                studiolog::error ("{}: the failure could not be shown", edge);
            }
        }
    } // namespace

    bool runRestoring (std::string_view edge,
                       const std::function<void()>& step,
                       const std::function<void()>& restore,
                       const ShowFailure& show)
    {
        const auto message = failureOf ([&]
                                        {
                                            strikeInjectedFault (FaultPlace::beforeStep, edge);
                                            step();
                                            // A fault struck here counts as the step's own
                                            // failure, with the step's effects already made.
                                            strikeInjectedFault (FaultPlace::afterStep, edge); });
        if (! message.has_value())
            return true;

        studiolog::error ("{} failed: {}", edge, *message);

        // What the restore throws must not keep the user from learning of the failure.
        if (restore)
        {
            const auto restoreFailure = failureOf ([&]
                                                   {
                                                       strikeInjectedFault (FaultPlace::inRestore, edge);
                                                       restore(); });

            if (restoreFailure.has_value())
                studiolog::error ("{}: what the failed step left could not be put back: {}", edge, *restoreFailure);
        }

        // The restore has already run, so whatever show does, it sees the state after it was put
        // back.
        showFailure (edge, show, *message);
        return false;
    }

    bool run (std::string_view edge, const std::function<void()>& step, const ShowFailure& onFailure)
    {
        return runRestoring (edge, step, {}, onFailure);
    }

    ScopedFault::ScopedFault (std::function<void (std::string_view edge)> fault, FaultPlace where)
        : place (where)
    {
        const std::lock_guard locked (faultLock);
        faultSlot (place) = std::make_shared<const Fault> (std::move (fault));
    }

    ScopedFault::~ScopedFault()
    {
        const std::lock_guard locked (faultLock);
        faultSlot (place).reset();
    }
} // namespace workflowedge
