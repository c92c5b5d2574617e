#pragma once

#include <exception>

namespace kalvor::pluginhost
{
    /** Runs the steps of a release so that each runs even when an earlier one failed,
        and reports the first failure once all have run. */
    class ReleaseSteps
    {
    public:
        template <typename Step>
        void attempt (Step&& step) noexcept
        {
            try
            {
                step();
            }
            catch (...)
            {
                if (firstFailure == nullptr)
                    firstFailure = std::current_exception();
            }
        }

        /** Throws the first failure, if any. */
        void rethrowFirstFailure() const
        {
            if (firstFailure != nullptr)
                std::rethrow_exception (firstFailure);
        }

    private:
        std::exception_ptr firstFailure;
    };
} // namespace kalvor::pluginhost
