/*
 * Wakes one computer in two steps. prepare reads the store into a plan, and run acts on that plan
 * alone, either sending packets through wakeLocally or posting a form to the service and sorting
 * its reply. The plan is copied into each outcome, so the caller can see what was attempted. The
 * sender and poster are held by reference and must outlive the flow.
 */
#include "core/wake/poweron.h"

#include "core/list/macaddress.h"
#include "core/settings/appsettings.h"
#include "core/settings/computerlist.h"
#include "core/settings/serviceaddress.h"
#include "core/wake/poweronrequest.h"
#include "core/wake/wakenetwork.h"

#include <algorithm>

PowerOnFlow::PowerOnFlow(PacketSender& packetSender, HttpPoster& httpPoster)
    : m_packetSender(packetSender)
    , m_httpPoster(httpPoster)
{}

PowerOnPlan PowerOnFlow::prepare(const ProfileStore& store, const QString& name) const
{
    PowerOnPlan plan;
    plan.entry.name = name;
    plan.listed = lookupComputer(store, name, plan.entry.mac, plan.entry.sn);
    // The plan still carries the name but has no address, which run reports as NotListed.
    if (!plan.listed)
        return plan;
    plan.entry.options = lookupDeliveryOptions(store, name);
    // An unreadable MAC does not stop the plan. The local road answers it with BadMac, while the
    // remote road never looks at address and puts the stored text in its form.
    plan.address = parseMacAddress(plan.entry.mac, MacSpelling::LooseHyphens);
    if (plan.entry.sn.isEmpty()) {
        plan.road = PowerOnRoad::Local;
        plan.wakePort = static_cast<quint16>(wakePort(store));
        plan.ipv6AllNodes = wakeIPv6(store);
    } else {
        plan.road = PowerOnRoad::Remote;
        plan.serviceHost = serviceHost(store).toUtf8();
    }
    return plan;
}

// listed stays false, so the address alone lets this plan past the check in run. The port keeps
// its default of 9.
PowerOnPlan planForAddress(const MacAddress& address)
{
    PowerOnPlan plan;
    plan.entry.mac = formatMacAddress(address);
    plan.address = address;
    plan.road = PowerOnRoad::Local;
    return plan;
}

PowerOnOutcome PowerOnFlow::run(const PowerOnPlan& plan) const
{
    LocalWakeOptions options;
    options.port = plan.wakePort;
    options.ipv6AllNodes = plan.ipv6AllNodes;
    // Applied after the plan's port and IPv6 choice, so that the computer's own options can
    // override them.
    applyDeliveryOptions(plan.entry.options, options);
    return run(plan, options);
}

PowerOnOutcome PowerOnFlow::run(const PowerOnPlan& plan, const LocalWakeOptions& options) const
{
    // A plan for an address given outright has no entry, but an address.
    if (!plan.listed && !plan.address) {
        // A fresh outcome already has the result NotListed.
        PowerOnOutcome outcome;
        outcome.plan = plan;
        return outcome;
    }
    return plan.road == PowerOnRoad::Local ? runLocal(plan, options) : runRemote(plan);
}

PowerOnOutcome PowerOnFlow::powerOn(const ProfileStore& store, const QString& name) const
{
    return run(prepare(store, name));
}

PowerOnOutcome PowerOnFlow::runLocal(const PowerOnPlan& plan, const LocalWakeOptions& options) const
{
    PowerOnOutcome outcome;
    outcome.plan = plan;
    if (!plan.address) {
        outcome.result = PowerOnResult::BadMac;
        return outcome;
    }
    outcome.sent = wakeLocally(m_packetSender, *plan.address, options);
    // One packet out is enough: with three sources and two failures the result is still
    // PacketsSent, and the failures stay in outcome.sent.
    const bool anySent =
        std::any_of(outcome.sent.cbegin(), outcome.sent.cend(),
                    [](const PacketSent& one) { return one.outcome == SendOutcome::Sent; });
    outcome.result = anySent ? PowerOnResult::PacketsSent : PowerOnResult::NothingSent;
    return outcome;
}

PowerOnOutcome PowerOnFlow::runRemote(const PowerOnPlan& plan) const
{
    PowerOnOutcome outcome;
    outcome.plan = plan;
    // No request ever goes to a guessed or half-read address.
    const std::optional<ServiceAddress> service =
        parseServiceAddress(QString::fromUtf8(plan.serviceHost), outcome.service);
    if (!service) {
        // Blank text counts as not set, so "  " gives NoService, while other unreadable text gives
        // BadService.
        outcome.result = plan.serviceHost.trimmed().isEmpty() ? PowerOnResult::NoService
                                                              : PowerOnResult::BadService;
        return outcome;
    }
    outcome.service = QString::fromLatin1(service->origin());
    const QByteArray data = makeWakeupForm(plan.entry.sn, plan.entry.mac, plan.entry.options);
    const bool answered = m_httpPoster.post(plan.serviceHost, kWakeupPath, data, kWakeupPath,
                                            outcome.reply, outcome.failure);
    // A reply cut off after a complete line still counts by that line, as it always has.
    switch (classifyWakeReply(outcome.reply)) {
    case WakeReply::Error:
        outcome.result = PowerOnResult::ServiceError;
        break;
    case WakeReply::Success:
        outcome.result = PowerOnResult::ServiceSuccess;
        break;
    case WakeReply::Other:
        // The reply is judged before answered is. An exchange that broke off after a whole success
        // line is therefore ServiceSuccess, and ExchangeFailed is left for failures whose reply
        // matches neither word.
        outcome.result = answered ? PowerOnResult::ServiceOther : PowerOnResult::ExchangeFailed;
        break;
    }
    return outcome;
}
