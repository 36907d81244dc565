/*
 * Runs work on a thread and queues its results to the receiver's thread, each tagged with its
 * job's generation; starting or stopping raises the number, so late results no longer match.
 */
#include "gui/common/backgroundjob.h"

#include <QMetaObject>

namespace {

// The job a worker thread runs for, set once as the thread starts.
thread_local quint64 t_nGeneration = 0;

} // namespace

void BackgroundJob::start(std::function<void(std::stop_token)> work)
{
    stop();
    m_running = true;
    m_thread =
        std::jthread([generation = m_generation, work = std::move(work)](std::stop_token stop) {
            t_nGeneration = generation;
            work(std::move(stop));
        });
}

void BackgroundJob::stop()
{
    ++m_generation;
    m_running = false;
    // The caller blocks here until the work returns, so long work must watch its stop token.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void BackgroundJob::post(std::function<void()> fn)
{
    // Read on the worker's thread; inside the queued function it would be the receiver thread's
    // own copy.
    const quint64 generation = t_nGeneration;
    QMetaObject::invokeMethod(
        m_receiver,
        [this, generation, fn = std::move(fn)] {
            if (generation == m_generation)
                fn();
        },
        Qt::QueuedConnection);
}

void BackgroundJob::finish(std::function<void()> fn)
{
    post([this, fn = std::move(fn)] {
        m_running = false;
        fn();
    });
}
