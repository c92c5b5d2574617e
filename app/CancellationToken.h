#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace kalvor::studio
{
    /** The cancellation handle a background job receives: a cheap copyable value that
        shares ownership of the job's cancel flag. */
    class CancellationToken
    {
    public:
        CancellationToken() = default;
        explicit CancellationToken (std::shared_ptr<std::atomic<bool>> flagToWatch) : flag (std::move (flagToWatch)) {}

        /** True once the job has been asked to stop. */
        bool isCancelled() const noexcept { return flag != nullptr && flag->load(); }

        /** The same question as a function, for code that takes a cancel check. */
        std::function<bool()> asCheck() const
        {
            return [f = flag]
            { return f != nullptr && f->load(); };
        }

    private:
        std::shared_ptr<std::atomic<bool>> flag;
    };
} // namespace kalvor::studio
