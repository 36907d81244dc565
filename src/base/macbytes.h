#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The six bytes of a hardware address, first field first, as they go on the wire.
using MacAddress = std::array<std::uint8_t, 6>;

/// Which spellings of a MAC a reader takes; hex digits in either case in both.
enum class MacSpelling
{
    /// "00:11:22:33:44:55", "00-11-22-33-44-55", "0011.2233.4455" or "001122334455": two digits a
    /// field, one kind of separator, nothing before or after. What the list's rules, import,
    /// status, the services and a MAC typed on the command line take.
    Common,
    /// What a press has always sent to from a stored MAC: exactly twelve bare digits, or six
    /// fields of one or two digits joined by single hyphens, where whatever follows the sixth
    /// field is ignored. No colons, no dots.
    LooseHyphens,
};

/// The longest text that MacSpelling::Common reads. Neither spelling looks further into a text,
/// so a reader that copies a text may stop one character after it.
inline constexpr std::size_t kLongestMacText = 17;

/// The hardware address a MAC text spells; nothing when it spells none in that spelling.
std::optional<MacAddress> parseMacText(std::string_view text,
                                       MacSpelling spelling = MacSpelling::Common);

/// The list's own form: "00-11-22-33-44-55", upper case. MacSpelling::Common and
/// MacSpelling::LooseHyphens both read it back.
std::string formatMacText(const MacAddress& address);
