#include "app/WorkflowEdge.h"

#include "app/Logging.h"

#include <memory>
#include <mutex>
#include <new>

namespace workflowedge
{
    namespace
    {
        using Fault = std::function<void (std::string_view)>;

        std::mutex faultLock;
        std::shared_ptr<const Fault> injectedFault;

        std::shared_ptr<const Fault> currentFault()
        {
            const std::lock_guard locked (faultLock);
            return injectedFault;
        }
    } // namespace

    bool run (std::string_view edge, const std::function<void()>& step, const std::function<void (const std::string& message)>& onFailure)
    {
        std::string message;

        try
        {
            if (const auto fault = currentFault())
                (*fault) (edge);

            step();
            return true;
        }
        catch (const std::bad_alloc&)
        {
            message = "There was not enough memory to finish this step.";
        }
        catch (const std::exception& e)
        {
            message = e.what();
        }
        catch (...)
        {
            message = "An unexpected error stopped this step.";
        }

        studiolog::error ("{} failed: {}", edge, message);

        if (onFailure)
        {
            try
            {
                onFailure (message);
            }
            catch (...)
            {
                studiolog::error ("{}: the failure could not be shown", edge);
            }
        }

        return false;
    }

    ScopedFault::ScopedFault (std::function<void (std::string_view edge)> fault)
    {
        const std::lock_guard locked (faultLock);
        injectedFault = std::make_shared<const Fault> (std::move (fault));
    }

    ScopedFault::~ScopedFault()
    {
        const std::lock_guard locked (faultLock);
        injectedFault.reset();
    }
} // namespace workflowedge
