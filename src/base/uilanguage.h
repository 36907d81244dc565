#pragma once

/// The two languages of the string table.
enum class UiLanguage
{
    Chinese,
    English
};

/// The language of every text this process shows, chosen once from its environment.
UiLanguage uiLanguage();

/// The choice the usual way on Linux, for the values of LC_ALL, LC_MESSAGES, LANG and LANGUAGE
/// (null or empty: not set). The messages' locale is the first set of LC_ALL, LC_MESSAGES and LANG.
/// Unset, C or POSIX (C.UTF-8 too) is Chinese, the program's own language, and LANGUAGE is then
/// not heeded. Otherwise LANGUAGE, a list such as "de:en_GB:zh", names the languages in the
/// user's order, and its first Chinese or English entry wins. Failing that, the locale decides:
/// a Chinese one is Chinese, any other English.
UiLanguage uiLanguageFor(const char* lcAll, const char* lcMessages, const char* lang,
                         const char* language);
