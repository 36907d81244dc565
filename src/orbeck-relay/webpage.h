#pragma once

#include <microhttpd.h>
#include <QByteArray>
#include <QHash>

/// The page for phones and browsers (WebPage = true): a few static files compiled into the relay,
/// each answered from one response made at start, with headers that let the browser run only the
/// page's own script and style, never frame it, and revalidate it by its ETag.
class WebPage final
{
public:
    /// tls: the relay serves HTTPS itself, and tells browsers to keep to it (HSTS).
    explicit WebPage(bool tls);
    ~WebPage();
    Q_DISABLE_COPY_MOVE(WebPage)

    /// Whether the path is one of the page's files.
    bool serves(const char* url) const;
    /// Answers GET or HEAD of a file (304 when If-None-Match names its ETag); any other method
    /// gets 405. Call only for a path that serves() takes.
    MHD_Result answer(MHD_Connection* connection, const char* url, const char* method);

private:
    struct File
    {
        MHD_Response* full = nullptr;
        MHD_Response* notModified = nullptr;
        QByteArray etag;
    };
    QHash<QByteArray, File> m_files;
    MHD_Response* m_notAllowed = nullptr;
};
