#pragma once

#include "core/wake/askpacer.h"
#include "gui/common/backgroundjob.h"

#include <chrono>
#include <functional>
#include <QWidget>

class HttpPoster;
class NetworkWatcher;
class ProfileStore;
class QLabel;
class QTimer;
struct ComputerEntry;
struct PowerOnOutcome;
struct WaitOutcome;

/// "状态：" and whether the chosen computer is online, asked off the GUI thread and refreshed
/// every few seconds while the line shows (a minimised window gets Qt's hide event, so it counts
/// as hidden); after a press, how it went, and after a wake the wait for the computer. A computer
/// behind a power-on box is asked about through the power-on service.
class StatusLine final : public QWidget
{
    Q_OBJECT
public:
    /// The name of the computer chosen now, empty while none is; asked at every check.
    using ChosenName = std::function<QString()>;

    /// A computer behind a power-on box is asked about through poster (without one it is
    /// "未知", and nothing is asked), the others through watcher.
    StatusLine(ProfileStore& store, NetworkWatcher& watcher, HttpPoster* poster,
               ChosenName chosenName, QWidget* parent = nullptr);
    ~StatusLine() override;
    Q_DISABLE_COPY_MOVE(StatusLine)

    /// How often the line is refreshed while it shows.
    static constexpr std::chrono::milliseconds kStatusInterval{5000};
    /// The power-on service is asked at most once in this long, for whichever computer.
    static constexpr std::chrono::milliseconds kServiceStatusInterval{10000};
    /// How long the line keeps telling how a press went before the status comes back.
    static constexpr std::chrono::milliseconds kOutcomeHold{15000};
    /// How long the line waits for a computer to come on after a wake.
    static constexpr std::chrono::seconds kWakeWait{120};

    QString text() const;

    /// Starts a status check of the chosen computer, unless a check or a wait runs or the line
    /// still tells how a press went.
    void refresh();
    /// Drops whatever the line shows or waits for, and checks the chosen computer afresh.
    void restart();
    /// The line tells what a press did, waits after a local wake and after a wake order the
    /// service accepted.
    void showPress(const PowerOnOutcome& outcome);
    /// How long a wait after a wake lasts; kWakeWait unless set (tests shorten it).
    void setWakeWait(std::chrono::milliseconds limit) { m_wakeWait = limit; }
    /// Ends the check or wait that runs, its thread joined.
    void stop();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setText(const QString& text);
    void askService(const ComputerEntry& entry);
    /// Shows the seconds waited so far; called on the wait's thread.
    void postWaited(std::chrono::milliseconds elapsed);
    void showWaitOutcome(const WaitOutcome& waited);

    ProfileStore& m_store;
    NetworkWatcher& m_watcher;
    HttpPoster* m_poster;
    ChosenName m_chosenName;
    QLabel* m_label = nullptr;
    QTimer* m_timer = nullptr;
    /// While set, the line keeps what a press did.
    std::chrono::steady_clock::time_point m_holdOutcomeUntil{};
    std::chrono::milliseconds m_wakeWait{kWakeWait};
    AskPacer m_servicePacer{kServiceStatusInterval};
    /// Last member: its thread is joined before anything it reports to goes.
    BackgroundJob m_job{this};
};
