#pragma once

#include <cstddef>

/// One file of the relay's web page, compiled into the program.
struct WebPageFile
{
    const char* path;
    const char* contentType;
    const unsigned char* data;
    size_t size;
    /// Quoted, as the ETag header carries it; made from the content.
    const char* etag;
};

extern const WebPageFile kWebPageFiles[];
extern const size_t kWebPageFileCount;
/// The whole page: every file once (the page itself is served at two paths).
extern const size_t kWebPageBytes;
