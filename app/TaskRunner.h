#pragma once

#include "app/CancellationToken.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

/** Runs the main screen's long workflows as background jobs, one thread per job.

    Each job gets its own cancel flag; the caller keeps it to cancel that job later and
    the job reads it through its CancellationToken. Finished jobs are forgotten when the
    next job starts. Destroying the runner cancels every job and waits for all of them,
    so no job outlives its owner. Used on the message thread only.
*/
class TaskRunner
{
public:
    using Job = std::function<void (kalvor::studio::CancellationToken)>;

    TaskRunner() = default;
    ~TaskRunner();

    /** Starts the job on a thread of its own and returns its cancel flag. */
    std::shared_ptr<std::atomic<bool>> run (Job job);

    /** Asks every job to stop, then waits for each one and forgets them all. */
    void cancelAll();

    /** The number of jobs started and not yet forgotten (running, or done but unpruned). */
    std::size_t size() const noexcept { return tasks.size(); }

    /** The number of jobs whose function has not returned yet. */
    std::size_t runningCount() const noexcept;

private:
    struct Task
    {
        ~Task();

        std::thread thread;
        std::shared_ptr<std::atomic<bool>> cancelFlag = std::make_shared<std::atomic<bool>> (false);
        std::shared_ptr<std::atomic<bool>> doneFlag = std::make_shared<std::atomic<bool>> (false);
    };

    std::vector<std::unique_ptr<Task>> tasks;

    TaskRunner (const TaskRunner&) = delete;
    TaskRunner& operator= (const TaskRunner&) = delete;
};
