#include "core/wake/curlapi.h"

#include <dlfcn.h>

namespace {

template <typename Function> bool resolve(void* pLibrary, const char* pszName, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(pLibrary, pszName));
    return function != nullptr;
}

const CurlApi* load()
{
    // Kept loaded for the life of the process, as a linked library would be.
    void* pLibrary = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!pLibrary)
        return nullptr;
    static CurlApi api;
    const bool bResolved = resolve(pLibrary, "curl_global_init", api.global_init) &&
                           resolve(pLibrary, "curl_easy_init", api.easy_init) &&
                           resolve(pLibrary, "curl_easy_setopt", api.easy_setopt) &&
                           resolve(pLibrary, "curl_easy_perform", api.easy_perform) &&
                           resolve(pLibrary, "curl_easy_getinfo", api.easy_getinfo) &&
                           resolve(pLibrary, "curl_easy_cleanup", api.easy_cleanup) &&
                           resolve(pLibrary, "curl_slist_append", api.slist_append) &&
                           resolve(pLibrary, "curl_slist_free_all", api.slist_free_all);
    if (!bResolved || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    return &api;
}

} // namespace

const CurlApi* Curl()
{
    static const CurlApi* const pApi = load();
    return pApi;
}
