/*
 * Turns the command line into SwarmOptions and derives a box's SN from its number.
 * parseSwarmOptions() checks each value as it reads it, then the needed options and the SN length
 * once all are known, since options may come in any order.
 */
#include "swarmoptions.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// The whole text has to be a number: "", " 5" and "12x" are all refused. On false, value may still
// have changed, as "12x" stores 12 first.
bool readNumber(std::string_view text, int& value)
{
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    return problem == std::errc() && end == text.data() + text.size();
}

// Trims spaces around each item and drops empty ones: " a, ,b" gives "a" and "b".
std::vector<std::string> splitList(std::string_view text)
{
    std::vector<std::string> items;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (!item.empty())
            items.emplace_back(item);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return items;
}

bool readBrokers(std::string_view text, std::vector<SwarmBroker>& brokers)
{
    for (const std::string& item : splitList(text)) {
        // Without a colon, the whole item is the host and the port keeps SwarmBroker's default,
        // which still has to pass the range check.
        const size_t colon = item.rfind(':');
        SwarmBroker broker;
        broker.host = item.substr(0, colon);
        if (broker.host.empty() ||
            (colon != std::string::npos && !readNumber(item.substr(colon + 1), broker.port)) ||
            broker.port < 1 || broker.port > 65535)
            return false;
        // Adds to what is there, so a repeated --brokers extends the list, whereas a repeated
        // --sources replaces it.
        brokers.push_back(broker);
    }
    return !brokers.empty();
}

} // namespace

bool parseSwarmOptions(int argc, char* argv[], SwarmOptions& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) {
            error = "missing value after " + std::string(name);
            return false;
        }
        // The next argument is taken as the value whatever it looks like, even another option's
        // name.
        const std::string_view value = argv[++i];
        bool good = true;
        if (name == "--first")
            good = readNumber(value, options.first) && options.first >= 0;
        else if (name == "--count")
            good = readNumber(value, options.count) && options.count > 0;
        else if (name == "--sn-prefix")
            good = !value.empty() && value.size() < 6;
        else if (name == "--passwords")
            options.passwordFile = value;
        else if (name == "--brokers")
            good = readBrokers(value, options.brokers);
        else if (name == "--sources")
            options.sources = splitList(value);
        else if (name == "--start-rate")
            good = readNumber(value, options.startRate) && options.startRate > 0;
        else if (name == "--stats")
            options.statsFile = value;
        else if (name == "--order-log")
            options.orderLog = value;
        else if (name == "--keepalive")
            good = readNumber(value, options.keepAliveSeconds) && options.keepAliveSeconds >= 5;
        else if (name == "--reconnect-cap")
            good =
                readNumber(value, options.reconnectCapSeconds) && options.reconnectCapSeconds >= 1;
        else {
            error = "unknown option " + std::string(name);
            return false;
        }
        // Stored only after the length check: one to five characters, which leaves room for at
        // least one digit.
        if (name == "--sn-prefix" && good)
            options.snPrefix = value;
        if (!good) {
            error = "cannot use " + std::string(name) + " " + std::string(value);
            return false;
        }
    }
    if (options.passwordFile.empty() || options.brokers.empty()) {
        error = "--passwords and --brokers are needed";
        return false;
    }
    // Checking the highest number is enough, as lower ones are padded to the same length. With the
    // prefix "AB", 9999 gives "AB9999" and fits; 10000 gives seven characters and is refused.
    std::string last = snOfBox(options, options.first + options.count - 1);
    if (last.size() != 6) {
        error = "the boxes' numbers do not fit the SN beside the prefix";
        return false;
    }
    return true;
}

std::string snOfBox(const SwarmOptions& options, int box)
{
    std::string number = std::to_string(box);
    // With the prefix "AB" the width is 4, so box 42 becomes "AB0042". The min keeps the unsigned
    // subtraction from wrapping on a long prefix. A number wider than this is not cut, which is
    // how parseSwarmOptions() notices it.
    const size_t width = 6 - std::min<size_t>(6, options.snPrefix.size());
    if (number.size() < width)
        number.insert(0, width - number.size(), '0');
    return options.snPrefix + number;
}
