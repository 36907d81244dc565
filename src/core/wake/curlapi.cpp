/*
 * Fills a table of libcurl function pointers at the first call and hands the same result to every
 * later caller.
 */
#include "core/wake/curlapi.h"

#include <dlfcn.h>

namespace {

template <typename Function> bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

const CurlApi* load()
{
    // Kept loaded for the life of the process, as a linked library would be.
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    static CurlApi api;
    // The chain stops at the first missing name, and a partly filled table is never handed out.
    const bool resolved = resolve(library, "curl_global_init", api.global_init) &&
                          resolve(library, "curl_easy_init", api.easy_init) &&
                          resolve(library, "curl_easy_setopt", api.easy_setopt) &&
                          resolve(library, "curl_easy_perform", api.easy_perform) &&
                          resolve(library, "curl_easy_getinfo", api.easy_getinfo) &&
                          resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
                          resolve(library, "curl_slist_append", api.slist_append) &&
                          resolve(library, "curl_slist_free_all", api.slist_free_all);
    // Global initialisation has to precede the other libcurl calls, so it is done before the table
    // is given out.
    if (!resolved || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    return &api;
}

} // namespace

const CurlApi* curlApi()
{
    // A null is kept as well: after a failed load the process does not try again.
    static const CurlApi* const api = load();
    return api;
}
