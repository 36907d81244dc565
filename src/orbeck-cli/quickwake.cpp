#include "orbeck-cli/quickwake.h"

#include "base/conftext.h"
#include "base/ipv4addresses.h"
#include "base/macbytes.h"
#include "base/magicpacket.h"
#include "base/packetbroadcast.h"
#include "base/stringdata.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

constexpr int kDefaultWakePort = 9;
constexpr std::streamoff kMaxStoreBytes = 16 * 1024 * 1024;

// Where the window's store lives: <XDG_CONFIG_HOME or ~/.config>/<organization>/orbeck.conf.
std::optional<std::string> storePath()
{
    std::string base;
    if (const char* pszConfig = std::getenv("XDG_CONFIG_HOME"); pszConfig && *pszConfig) {
        base = pszConfig;
    } else if (const char* pszHome = std::getenv("HOME"); pszHome && *pszHome) {
        base = std::string(pszHome) + "/.config";
    }
    if (base.empty() || base.front() != '/')
        return std::nullopt;
    return base + '/' + StringText(StringId::IDS_COMPANY_KEY) + "/orbeck.conf";
}

// The store's text; empty when there is no store yet, nothing when it can't be read plainly.
std::optional<std::string> storeText(const std::string& path)
{
    struct stat info
    {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxStoreBytes)
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return text.str();
}

// "WakePort" as the window reads it; nothing for a value the window would have to interpret.
std::optional<int> wakePort(const std::string& value)
{
    const size_t nFirst = value.find_first_not_of(" \t");
    const size_t nLast = value.find_last_not_of(" \t");
    if (nFirst == std::string::npos)
        return std::nullopt;
    const std::string digits = value.substr(nFirst, nLast - nFirst + 1);
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int nPort = std::stoi(digits);
    return nPort >= 1 && nPort <= 65535 ? nPort : kDefaultWakePort;
}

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

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : "、") + item;
    return text;
}

bool contains(const std::vector<std::string>& items, const std::string& item)
{
    return std::find(items.cbegin(), items.cend(), item) != items.cend();
}

} // namespace

std::optional<int> QuickWake(const std::vector<std::string>& targets)
{
    std::vector<MacAddress> addresses;
    for (const std::string& target : targets) {
        const std::optional<MacAddress> address = ParseMacText(target);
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
    int nPort = kDefaultWakePort;
    for (const ConfValue& value : ParseConfText(*text)) {
        if (value.section == "ComputerList") {
            for (const std::string& target : targets) {
                if (value.value.find(target) != std::string::npos)
                    return std::nullopt;
            }
        } else if (value.section == "Settings" && value.key == "WakePort") {
            const std::optional<int> port = wakePort(value.value);
            if (!port)
                return std::nullopt;
            nPort = *port;
        }
    }

    // The sends' own diagnostics would mix with the results.
    FILE* const pNull = std::fopen("/dev/null", "w");
    const SendDiagnostics quiet = pNull ? SendDiagnostics{pNull, pNull} : SendDiagnostics{};
    const std::vector<std::string> sources = UpIPv4Addresses();
    std::string out;
    bool bAllSent = true;
    for (size_t i = 0; i < targets.size(); ++i) {
        const MagicPacket packet = BuildMagicPacket(addresses[i]);
        // Each failed source once, with what the system said, as the full program prints it.
        std::vector<std::string> failed;
        std::vector<std::string> failedSources;
        for (const std::string& source : sources) {
            const MagicPacketTarget destination{static_cast<std::uint16_t>(nPort),
                                                kLimitedBroadcast};
            int nError = 0;
            if (SendMagicPacketFrom(source.c_str(), packet, destination, quiet, &nError) ==
                    SendOutcome::Sent ||
                contains(failedSources, source))
                continue;
            failedSources.push_back(source);
            failed.push_back(nError ? source + "：" + std::strerror(nError) : source);
        }
        if (sources.empty()) {
            std::fputs(
                (withArguments(StringText(StringId::CLI_NO_SOURCE), targets[i], {}) + '\n').c_str(),
                stderr);
            bAllSent = false;
        } else if (!failed.empty()) {
            std::fputs(
                (withArguments(StringText(StringId::CLI_SEND_FAILED), targets[i], joined(failed)) +
                 '\n')
                    .c_str(),
                stderr);
            bAllSent = false;
        } else {
            out +=
                withArguments(StringText(StringId::CLI_PACKETS_SENT), targets[i], joined(sources)) +
                '\n';
        }
    }
    if (pNull)
        std::fclose(pNull);
    std::fputs(out.c_str(), stdout);
    return bAllSent ? 0 : 1;
}
