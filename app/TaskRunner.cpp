/*
 * Each job runs on its own std::thread, and its Task holds two shared flags. The thread clears a
 * cancel flag that the caller and the job share, and it sets a done flag when the job ends. run
 * prunes finished tasks and starts a new one. cancelAll and the destructor set every cancel flag,
 * then destroy the tasks, whose destructors join their threads.
 */
#include "app/TaskRunner.h"

#include "app/Logging.h"

#include <algorithm>
#include <exception>

TaskRunner::Task::~Task()
{
    if (thread.joinable())
        thread.join();
}

TaskRunner::~TaskRunner()
{
    cancelAll();
}

std::shared_ptr<std::atomic<bool>> TaskRunner::run (Job job)
{
    // Joins only threads whose job has already returned, so this wait stays short.
    std::erase_if (tasks, [] (const auto& task)
                   { return task->doneFlag->load(); });

    auto task = std::make_unique<Task>();

    // The lambda holds its own copies of both flags, so they outlive the Task even after it is
    // pruned.
    task->thread = std::thread ([job = std::move (job), done = task->doneFlag, cancel = task->cancelFlag]() mutable
                                {
                                    // A job reports its own failures; one that slips through is
                                    // logged here rather than ending the whole studio.
                                    try
                                    {
                                        job (kalvor::studio::CancellationToken (cancel));
                                    }
                                    catch (const std::exception& e)
                                    {
                                        studiolog::error ("background job failed: {}", e.what());
                                    }
                                    catch (...)
                                    {
                                        studiolog::error ("background job failed with an unknown exception");
                                    }

                                    // Releases what the job captured on the worker thread, before
                                    // done lets run prune and join it.
                                    job = nullptr;
                                    done->exchange (true); });

    auto cancelFlag = task->cancelFlag;
    tasks.push_back (std::move (task));
    return cancelFlag;
}

std::size_t TaskRunner::runningCount() const noexcept
{
    return static_cast<std::size_t> (std::count_if (tasks.begin(), tasks.end(), [] (const auto& task)
                                                    { return ! task->doneFlag->load(); }));
}

void TaskRunner::cancelAll()
{
    for (auto& task : tasks)
        task->cancelFlag->exchange (true);

    // Every flag is set before any join, so all jobs stop together rather than one after another.
    for (auto& task : tasks)
        task.reset();

    tasks.clear();
}
