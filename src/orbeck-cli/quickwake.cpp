/*
 * Wakes computers by MAC with system calls and the base library alone. Each step that can hand
 * over to the full command comes before the first send: parsing the targets, finding and reading
 * the store, and looking through its values. Giving up therefore never leaves a target half done
 * or woken twice. Once sending starts, the function always ends in an exit code, with failures
 * written to standard error as they happen and successes collected for standard output.
 */
#include "orbeck-cli/quickwake.h"

#include "base/conftext.h"
#include "base/localroad.h"
#include "base/macbytes.h"
#include "base/packetoutlet.h"
#include "base/socketholder.h"
#include "base/stringdata.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used when the store has no WakePort, and when its number is out of range.
constexpr int kDefaultWakePort = 9;
// 16 MiB; a larger store is left to the full command instead of being read into memory.
constexpr off_t kMaxStoreBytes = 16 * 1024 * 1024;

// Where the window's store lives: <XDG_CONFIG_HOME or ~/.config>/<organization>/orbeck.conf.
std::optional<std::string> storePath()
{
    std::string base;
    // A variable that is set but empty counts as unset, so HOME is tried next.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    }
    // A relative XDG_CONFIG_HOME doesn't fall back to HOME; it ends here with nothing. The test
    // for empty has to come first, as front() needs a character.
    if (base.empty() || base.front() != '/')
        return std::nullopt;
    return base + '/' + stringText(StringId::IDS_COMPANY_KEY) + "/orbeck.conf";
}

// The store's text; empty when there is no store yet, nothing when it can't be read plainly.
// Plain system calls: the stream library's start-up alone would cost more than the wake.
std::optional<std::string> storeText(const std::string& path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the S_ISREG test below
    // then turns such a file down.
    const SocketHolder file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    struct stat info
    {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxStoreBytes)
        return std::nullopt;
    std::string text(static_cast<size_t>(info.st_size), '\0');
    size_t read = 0;
    // One read may bring less than was asked for, so the loop goes on until the size from fstat is
    // reached. If the file has shrunk meanwhile, say from 100 bytes to 60, the next read gives 0
    // and the resize below cuts off the 40 unused zero bytes.
    while (read < text.size()) {
        const ssize_t chunk = ::read(file.get(), text.data() + read, text.size() - read);
        if (chunk < 0 && errno == EINTR)
            continue;
        if (chunk < 0)
            return std::nullopt;
        if (chunk == 0)
            break;
        read += static_cast<size_t>(chunk);
    }
    text.resize(read);
    return text;
}

// "WakePort" as the window reads it; nothing for a value the window would have to interpret.
std::optional<int> wakePort(const std::string& value)
{
    const size_t first = value.find_first_not_of(" \t");
    const size_t last = value.find_last_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const std::string digits = value.substr(first, last - first + 1);
    // Five digits at most keep stoi within int. A sign, a letter or an inner space also ends in
    // nothing.
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int portNumber = std::stoi(digits);
    // 70000 passes the digit test but is no port, so it becomes 9, as does 0; 070000 has six
    // digits and never gets here.
    return portNumber >= 1 && portNumber <= 65535 ? portNumber : kDefaultWakePort;
}

// Fills %1 and %2 in a single pass, so inserted text isn't searched again: "%1: %2" with "a%2" and
// "b" gives "a%2: b". Any other % is copied as it stands.
std::string withArguments(std::string text, const std::string& first, const std::string& second)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            out += text[i + 1] == '1' ? first : second;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Builds the list from the left: a, b and c become the pattern filled with (a, b), and that text
// is then filled in with c. No items give an empty text.
std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text =
            text.empty() ? item : withArguments(stringText(StringId::IDS_LIST_JOINED), text, item);
    return text;
}

} // namespace

std::optional<int> quickWake(const std::vector<std::string>& targets)
{
    // addresses[i] belongs to targets[i]; the send loop relies on the shared index.
    std::vector<MacAddress> addresses;
    for (const std::string& target : targets) {
        const std::optional<MacAddress> address = parseMacText(target);
        if (!address)
            return std::nullopt;
        addresses.push_back(*address);
    }
    const std::optional<std::string> path = storePath();
    if (!path)
        return std::nullopt;
    const std::optional<std::string> text = storeText(*path);
    if (!text)
        return std::nullopt;
    int portNumber = kDefaultWakePort;
    for (const ConfValue& value : parseConfText(*text)) {
        if (value.section == "ComputerList") {
            for (const std::string& target : targets) {
                // Searches for the target as typed anywhere in the value, so a MAC inside a longer
                // name matches too. A match too many costs only the slower start of the full
                // command.
                if (value.value.find(target) != std::string::npos)
                    return std::nullopt;
            }
        } else if (value.section == "Settings" && value.key == "WakePort") {
            const std::optional<int> port = wakePort(value.value);
            if (!port)
                return std::nullopt;
            // If WakePort comes up again, the later value stays.
            portNumber = *port;
        } else if (value.section == "Settings" && value.key == "WakeIPv6") {
            // The IPv6 sends are the full command's.
            return std::nullopt;
        }
    }

    // The sends' own diagnostics would mix with the results.
    SystemPacketOutlet outlet(SendDiagnostics{nullptr, nullptr});
    LocalWakeOptions options;
    // The cast loses nothing, since the number is 9 or lies between 1 and 65535.
    options.port = static_cast<std::uint16_t>(portNumber);
    options.sources = outlet.localAddresses();
    std::string out;
    bool allSent = true;
    for (size_t i = 0; i < targets.size(); ++i) {
        // Without a local address there is nothing to send from; the empty list leads to the
        // no-source message below.
        const std::vector<SourceSend> sends =
            options.sources.empty() ? std::vector<SourceSend>()
                                    : sendFromEverySource(outlet, addresses[i], options);
        // Each failed source once, with what the system said, as the full program prints it.
        std::vector<std::string> failed;
        for (const SourceSend& one : failedSources(sends))
            failed.push_back(one.error ? withArguments(stringText(StringId::IDS_LABELLED),
                                                       one.localAddress, std::strerror(one.error))
                                       : one.localAddress);
        if (sends.empty()) {
            std::fputs(
                (withArguments(stringText(StringId::CLI_NO_SOURCE), targets[i], {}) + '\n').c_str(),
                stderr);
            allSent = false;
        } else if (!failed.empty()) {
            std::fputs(
                (withArguments(stringText(StringId::CLI_SEND_FAILED), targets[i], joined(failed)) +
                 '\n')
                    .c_str(),
                stderr);
            allSent = false;
        } else {
            out += withArguments(stringText(StringId::CLI_PACKETS_SENT), targets[i],
                                 joined(options.sources)) +
                   '\n';
        }
    }
    std::fputs(out.c_str(), stdout);
    // One failed target gives 1, even when the packets for the others went out.
    return allSent ? 0 : 1;
}
