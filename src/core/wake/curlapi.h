#pragma once

// The type-checking wrappers of curl_easy_setopt and curl_easy_getinfo are macros; the functions
// themselves are wanted here.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

/// The parts of libcurl the power-on request uses, loaded at the first request. A program that
/// never posts (a local wake from orbeck-cli, the box agent) then does not load libcurl and the
/// thirty libraries it brings, which were most of such a program's start-up time.
struct CurlApi
{
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

/// libcurl, loaded and initialised once for the process; null when it cannot be loaded.
const CurlApi* curlApi();
