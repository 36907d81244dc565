/*
 * Asks the power-on service for a computer's status, once or repeatedly until it is online. Both
 * ways go through ask, which posts the form and reads a status only from a complete reply. The
 * proceed callback handed to the poster lets a stop request or the overall time limit end an
 * exchange that is under way.
 */
#include "core/wake/servicestatus.h"

#include "core/strings/stringtable.h"
#include "core/wake/wakeform.h"
#include "core/wake/wakenetwork.h"

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time neither shortens nor stretches a
// wait.
std::chrono::milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

ServiceStatus ask(HttpPoster& poster, const QByteArray& serviceHost, const QString& sn,
                  const QString& mac, const HttpLimits& limits,
                  const std::function<bool()>& proceed)
{
    ServiceStatus answer;
    const QByteArray form = makeWakeupForm(sn, mac);
    const bool answered = poster.postWithin(limits, proceed, serviceHost, kStatusPath, form,
                                            kStatusPath, answer.reply, answer.failure);
    // Half a reply is no status: only a whole body counts.
    if (answered)
        answer.status = classifyStatusReply(answer.reply);
    return answer;
}

} // namespace

std::optional<OnlineStatus> classifyStatusReply(const QByteArray& reply)
{
    if (reply == "ONLINE")
        return OnlineStatus::Online;
    if (reply == "OFFLINE")
        return OnlineStatus::Offline;
    if (reply == "UNKNOWN")
        return OnlineStatus::Unknown;
    return std::nullopt;
}

ServiceStatus askServiceStatus(HttpPoster& poster, const QByteArray& serviceHost, const QString& sn,
                               const QString& mac, std::stop_token stop, const HttpLimits& limits)
{
    return ask(poster, serviceHost, sn, mac, limits, [&stop] { return !stop.stop_requested(); });
}

QString serviceStatusText(const std::optional<OnlineStatus>& status)
{
    return status ? onlineStatusText(*status) : loadString(StringId::IDS_STATUS_NO_ANSWER);
}

WaitOutcome waitUntilOnlineThroughService(HttpPoster& poster, const QByteArray& serviceHost,
                                          const QString& sn, const QString& mac,
                                          const ServiceWaitOptions& options,
                                          const WaitProgress& progress, std::stop_token stop)
{
    const Clock::time_point start = Clock::now();
    // Shared by the loop and the callback inside an exchange, since keepWaiting captures by
    // reference; progress therefore keeps one rhythm across both.
    Clock::time_point lastTold = start;
    // False once the wait is to end: stopped, or out of time.
    const auto keepWaiting = [&] {
        if (stop.stop_requested() || since(start) >= options.limit)
            return false;
        if (progress && Clock::now() - lastTold >= options.tick) {
            lastTold = Clock::now();
            progress(since(start));
        }
        return true;
    };
    Clock::time_point nextAsk = start + options.askGap;
    while (keepWaiting()) {
        if (Clock::now() < nextAsk) {
            // Sleeps at most one tick, so a stop or the limit is noticed soon. If nextAsk has just
            // passed, the negative duration returns at once.
            std::this_thread::sleep_for(
                std::min<Clock::duration>(options.tick, nextAsk - Clock::now()));
            continue;
        }
        // Set before asking, so the gap runs from start to start. With a 5 s gap, a question asked
        // at 5 s and answered at 13 s is followed by the next one at once.
        nextAsk = Clock::now() + options.askGap;
        const ServiceStatus answer = ask(poster, serviceHost, sn, mac, options.limits, keepWaiting);
        if (answer.status == OnlineStatus::Online)
            return {WaitResult::Online, since(start), {}};
    }
    // Checked first, so a stop that coincides with the limit is reported as Cancelled.
    if (stop.stop_requested())
        return {WaitResult::Cancelled, since(start), {}};
    return {WaitResult::TimedOut, since(start), {}};
}
