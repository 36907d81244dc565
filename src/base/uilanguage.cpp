/*
 * Chooses Chinese or English from the locale variables. uiLanguage reads the environment and
 * passes it to uiLanguageFor, whose answer depends on its arguments alone.
 */
#include "base/uilanguage.h"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

bool isSet(const char* value)
{
    return value != nullptr && *value != '\0';
}

// "zh_CN.UTF-8" -> "zh"; "C.UTF-8" -> "C"; "sr@latin" -> "sr".
std::string_view languagePart(std::string_view locale)
{
    return locale.substr(0, locale.find_first_of("_.@"));
}

std::optional<UiLanguage> tableLanguage(std::string_view locale)
{
    const std::string_view language = languagePart(locale);
    if (language == "zh")
        return UiLanguage::Chinese;
    if (language == "en")
        return UiLanguage::English;
    return std::nullopt;
}

} // namespace

UiLanguage uiLanguageFor(const char* lcAll, const char* lcMessages, const char* lang,
                         const char* language)
{
    // An empty variable counts as unset, so LC_ALL="" falls through to LC_MESSAGES.
    const char* locale = isSet(lcAll) ? lcAll : isSet(lcMessages) ? lcMessages : lang;
    if (!isSet(locale))
        return UiLanguage::Chinese;
    const std::string_view localeName = locale;
    if (localeName == "POSIX" || languagePart(localeName) == "C")
        return UiLanguage::Chinese;
    if (isSet(language)) {
        std::string_view list = language;
        // With "de:en_GB:zh", "de" matches nothing, "en_GB" is cut to "en" and returns English,
        // and "zh" is never reached.
        while (!list.empty()) {
            const size_t end = list.find(':');
            if (const auto found = tableLanguage(list.substr(0, end)))
                return *found;
            // The npos case is separate because npos + 1 wraps to 0, which would remove nothing
            // and loop forever.
            list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        }
    }
    return tableLanguage(localeName).value_or(UiLanguage::English);
}

UiLanguage uiLanguage()
{
    // Initialised on the first call only; later environment changes have no effect.
    static const UiLanguage language =
        uiLanguageFor(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"),
                      std::getenv("LANGUAGE"));
    return language;
}
