#pragma once

#include <functional>
#include <QObject>
#include <QPointer>
#include <stop_token>
#include <thread>

/// One piece of work at a time on a thread of its own, for a window that must not wait for it.
/// The work hands its results to the window with post; they arrive on the window's thread, and
/// only while the job they came from is current. stop() and the destructor ask the work to stop
/// and join its thread, so no thread outlives its owner.
class BackgroundJob final
{
public:
    explicit BackgroundJob(QObject* receiver)
        : m_receiver(receiver)
    {}
    ~BackgroundJob() { stop(); }
    Q_DISABLE_COPY_MOVE(BackgroundJob)

    /// Stops any current work first.
    void start(std::function<void(std::stop_token)> work);
    void stop();
    /// True from start() until the work posts its last result with finish(), or until stop().
    bool isRunning() const { return m_running; }

    /// Called by the work on its thread: runs fn on the receiver's thread, unless the job has
    /// been stopped or replaced meanwhile.
    void post(std::function<void()> fn);
    /// The same, for the work's last result; the job then no longer counts as running.
    void finish(std::function<void()> fn);

private:
    QObject* m_receiver;
    std::jthread m_thread;
    /// Counts the jobs, so that a result of a stopped job that was already on its way is dropped.
    quint64 m_generation = 0;
    bool m_running = false;
};
