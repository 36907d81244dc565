/*
 * Shows one line of status text and keeps it current from a timer that runs only between a show
 * and a hide event. Each tick calls refresh, which hands a check to m_job's thread; a computer
 * with an SN goes through the service, one without through the watcher. After a press, showPress
 * puts a message or a wait in place of the check, and m_holdOutcomeUntil keeps ticks from
 * overwriting the outcome. The label, the store and the chosen name are used on the GUI thread
 * alone: the work carries copies and returns its results through post and finish.
 */
#include "gui/app/statusline.h"

#include "core/list/macaddress.h"
#include "core/net/networkwatcher.h"
#include "core/settings/appsettings.h"
#include "core/settings/computerlist.h"
#include "core/settings/serviceaddress.h"
#include "core/strings/stringtable.h"
#include "core/wake/poweron.h"
#include "core/wake/servicestatus.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTimer>

namespace {

/// Whether the stored ServiceHost names a service to ask; why not is the settings dialog's to say.
bool namesAService(const QByteArray& host)
{
    QString unused;
    return parseServiceAddress(QString::fromUtf8(host), unused).has_value();
}

int wholeSeconds(std::chrono::milliseconds duration)
{
    // Rounds to the nearest second: 1499 ms gives 1, 1500 ms gives 2.
    return static_cast<int>((duration.count() + 500) / 1000);
}

} // namespace

StatusLine::StatusLine(ProfileStore& store, NetworkWatcher& watcher, HttpPoster* poster,
                       ChosenName chosenName, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_watcher(watcher)
    , m_poster(poster)
    , m_chosenName(std::move(chosenName))
{
    setObjectName(QStringLiteral("statusLine"));
    auto* caption = new QLabel(loadString(StringId::TXT_MAIN_STATUS), this);
    caption->setObjectName(QStringLiteral("statusCaption"));
    m_label = new QLabel(onlineStatusText(OnlineStatus::Unknown), this);
    m_label->setObjectName(QStringLiteral("statusLabel"));
    // With Qt's default format, text that looks like markup would be rendered as rich text.
    m_label->setTextFormat(Qt::PlainText);
    // No margins of its own: the line sits in its window's layout like the rows around it.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(QMargins());
    row->addWidget(caption);
    row->addWidget(m_label, 1);

    m_timer = new QTimer(this);
    m_timer->setInterval(kStatusInterval);
    connect(m_timer, &QTimer::timeout, this, &StatusLine::refresh);
}

StatusLine::~StatusLine()
{
    // Joins the worker while the label and the members its callbacks use still exist.
    m_job.stop();
}

QString StatusLine::text() const
{
    return m_label->text();
}

void StatusLine::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A running timer means the line was showing already, so a repeated show event neither
    // restarts the interval nor adds a check.
    if (!m_timer->isActive()) {
        m_timer->start();
        // The first tick is a full interval away, so the first check is made at once.
        refresh();
    }
}

void StatusLine::hideEvent(QHideEvent* event)
{
    // Nothing watches the network for a line nobody sees.
    m_timer->stop();
    // This also ends a wait after a wake. No hold is set during a wait, so the next show begins
    // with an ordinary check.
    m_job.stop();
    QWidget::hideEvent(event);
}

void StatusLine::stop()
{
    // The timer keeps running, so a tick while the line shows can start a new check.
    m_job.stop();
}

void StatusLine::setText(const QString& text)
{
    m_label->setText(text);
}

void StatusLine::refresh()
{
    // Starting a job cancels the one before and blocks until its thread ends. A check slower than
    // the interval, or a wait lasting many ticks, is therefore left to finish.
    if (!isVisible() || m_job.isRunning() || std::chrono::steady_clock::now() < m_holdOutcomeUntil)
        return;
    ComputerEntry entry;
    entry.name = m_chosenName();
    if (entry.name.isEmpty() || !lookupComputer(m_store, entry.name, entry.mac, entry.sn)) {
        setText(onlineStatusText(OnlineStatus::Unknown));
        return;
    }
    if (!entry.sn.isEmpty()) {
        askService(entry);
        return;
    }
    // The entry is captured by value, so the worker needs neither the store nor the chosen name,
    // both of which may change meanwhile.
    m_job.start([this, entry](std::stop_token stop) {
        const OnlineStatus status = m_watcher.status(entry, stop);
        m_job.finish([this, entry, status] {
            // A result for a computer no longer chosen is dropped; the next tick asks again.
            if (entry.name == m_chosenName())
                setText(onlineStatusText(status));
        });
    });
}

void StatusLine::askService(const ComputerEntry& entry)
{
    // Read for each question, so a changed setting counts from the next one.
    const QByteArray host = serviceHost(m_store).toUtf8();
    // Tested before the pacer is claimed, so a tick that cannot ask does not use up a turn. With
    // ticks 5 s apart and one question per 10 s, about every second tick stops at the claim.
    if (!m_poster || !namesAService(host)) {
        setText(onlineStatusText(OnlineStatus::Unknown));
        return;
    }
    // Between two questions the line keeps the last answer, or "未知" for a computer just chosen.
    if (!m_servicePacer.claim())
        return;
    m_job.start([this, entry, host](std::stop_token stop) {
        const ServiceStatus answer = askServiceStatus(*m_poster, host, entry.sn, entry.mac, stop);
        m_job.finish([this, entry, status = answer.status] {
            if (entry.name == m_chosenName())
                setText(serviceStatusText(status));
        });
    });
}

void StatusLine::restart()
{
    // Both the running job and the hold would make refresh return early, so they are cleared
    // before it is called.
    m_job.stop();
    m_holdOutcomeUntil = {};
    setText(onlineStatusText(OnlineStatus::Unknown));
    refresh();
}

void StatusLine::showPress(const PowerOnOutcome& outcome)
{
    const auto hold = [this] {
        m_holdOutcomeUntil = std::chrono::steady_clock::now() + kOutcomeHold;
    };
    switch (outcome.result) {
    case PowerOnResult::ExchangeFailed:
        // Stopped before the text is set: a check still under way could otherwise replace the
        // message with its own result.
        m_job.stop();
        hold();
        setText(loadString(StringId::IDS_STATUS_NO_ANSWER));
        return;
    case PowerOnResult::ServiceOther:
        m_job.stop();
        hold();
        setText(loadString(StringId::IDS_STATUS_OTHER_ANSWER));
        return;
    case PowerOnResult::PacketsSent:
    case PowerOnResult::ServiceSuccess:
        break;
    // Other results leave the line, and any check or wait it has, as they are.
    default:
        return;
    }
    const PowerOnPlan& plan = outcome.plan;
    const std::optional<MacAddress> mac =
        parseMacAddress(plan.entry.mac, MacSpelling::LooseHyphens);
    // A remote wait needs a service to ask, a local one a MAC that parses. If that is missing, the
    // return below comes before the stop, so the current check goes on.
    const bool remote = outcome.result == PowerOnResult::ServiceSuccess;
    // The service is asked only while the line shows.
    if (remote ? !m_poster || !isVisible() || !namesAService(plan.serviceHost) : !mac)
        return;
    m_job.stop();
    // No hold is needed during the wait, since the running job itself keeps refresh away.
    m_holdOutcomeUntil = {};
    setText(loadString(StringId::IDS_STATUS_WAITING).arg(0));
    // Copied so that the worker does not read a member setWakeWait can change.
    const std::chrono::milliseconds limit = m_wakeWait;
    if (remote) {
        m_job.start([this, plan, limit](std::stop_token stop) {
            ServiceWaitOptions options;
            options.limit = limit;
            const WaitOutcome waited = waitUntilOnlineThroughService(
                *m_poster, plan.serviceHost, plan.entry.sn, plan.entry.mac, options,
                [this](std::chrono::milliseconds elapsed) { postWaited(elapsed); }, stop);
            m_job.finish([this, waited] { showWaitOutcome(waited); });
        });
        return;
    }
    m_job.start([this, mac = *mac, limit](std::stop_token stop) {
        const WaitOutcome waited = m_watcher.waitUntilOnline(
            mac, limit, [this](std::chrono::milliseconds elapsed) { postWaited(elapsed); }, stop);
        m_job.finish([this, waited] { showWaitOutcome(waited); });
    });
}

void StatusLine::postWaited(std::chrono::milliseconds elapsed)
{
    // Unlike finish, post leaves the job marked as running, so ticks stay blocked between progress
    // reports.
    m_job.post([this, elapsed] {
        setText(loadString(StringId::IDS_STATUS_WAITING).arg(wholeSeconds(elapsed)));
    });
}

void StatusLine::showWaitOutcome(const WaitOutcome& waited)
{
    // By now finish has marked the job as ended, so without this hold the next tick could replace
    // the outcome.
    m_holdOutcomeUntil = std::chrono::steady_clock::now() + kOutcomeHold;
    switch (waited.result) {
    case WaitResult::Online:
        setText(loadString(StringId::IDS_STATUS_AWAKE).arg(wholeSeconds(waited.took)));
        break;
    case WaitResult::TimedOut:
        // The limit is shown, not the time measured; the default gives 120.
        setText(loadString(StringId::IDS_STATUS_WAIT_TIMED_OUT)
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(m_wakeWait).count()));
        break;
    case WaitResult::NoNetwork:
    case WaitResult::Cancelled:
        // There is no outcome worth keeping, so the next tick may check again.
        m_holdOutcomeUntil = {};
        setText(onlineStatusText(OnlineStatus::Unknown));
        break;
    }
}
