#pragma once

#include "core/net/onlinestatus.h"
#include "core/net/waitonline.h"
#include "core/wake/httppostform.h"

#include <chrono>
#include <optional>
#include <QByteArray>
#include <QString>
#include <stop_token>

class HttpPoster;

// A computer's status through the power-on service: the service has the box on the computer's
// LAN look, and answers with one word.

/// The service's path for a status question; the body is the wake order's form.
inline constexpr char kStatusPath[] = "/pc/status";

/// The bounds of one status question. The service answers "unknown" and "error" only after a
/// pause of a few seconds, so the whole exchange may take a little longer than a wake order's
/// reply would.
inline constexpr HttpLimits kStatusLimits{std::chrono::seconds(5), std::chrono::seconds(12), 1024};

/// One status question's answer.
struct ServiceStatus
{
    /// Nothing when the service gave no status: its error word, another body, another HTTP
    /// status, or no answer at all.
    std::optional<OnlineStatus> status;
    /// The reply as read.
    QByteArray reply;
    /// Why the exchange failed; reason None when an answer came, whatever it said.
    HttpFailure failure;
};

/// The status a reply names: exactly "ONLINE", "OFFLINE" or "UNKNOWN"; nothing for any other.
std::optional<OnlineStatus> classifyStatusReply(const QByteArray& reply);

/// Asks the service at serviceHost (see ServiceAddress) through poster about the computer with
/// this SN and MAC. Blocks for up to the limits; ends soon after stop is requested, without a
/// status.
ServiceStatus askServiceStatus(HttpPoster& poster, const QByteArray& serviceHost, const QString& sn,
                               const QString& mac, std::stop_token stop = {},
                               const HttpLimits& limits = kStatusLimits);

/// "在线", "离线" or "未知", or "服务无应答" when the service gave no status.
QString serviceStatusText(const std::optional<OnlineStatus>& status);

struct ServiceWaitOptions
{
    /// How long to wait at most.
    std::chrono::milliseconds limit{std::chrono::seconds(120)};
    /// From the start of one question to the next, and to the first: the service allows one
    /// question in this long to a client that waits for a computer.
    std::chrono::milliseconds askGap{std::chrono::seconds(5)};
    /// How often progress is told between the questions.
    std::chrono::milliseconds tick{250};
    HttpLimits limits = kStatusLimits;
};

/// Asks the service about the computer every ask gap, after a wake order it accepted, until it
/// says online or the limit is reached; a question without an answer is asked again at the next
/// gap. The first question comes one gap after the start: the box may repeat an answer for a few
/// seconds. Progress is told about every tick, also while a question waits for its answer. Blocks;
/// may run on any thread, and ends soon after stop is requested. Never gives NoNetwork.
WaitOutcome waitUntilOnlineThroughService(HttpPoster& poster, const QByteArray& serviceHost,
                                          const QString& sn, const QString& mac,
                                          const ServiceWaitOptions& options = {},
                                          const WaitProgress& progress = {},
                                          std::stop_token stop = {});
