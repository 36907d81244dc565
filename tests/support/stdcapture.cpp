/*
 * Points the stream's descriptor at a temporary file and keeps a duplicate of the old one, which
 * finish() puts back before it reads the file.
 */
#include "stdcapture.h"

#include <unistd.h>

StdCapture::StdCapture(FILE* stream)
    : m_stream(stream)
{
    std::fflush(m_stream);
    m_file = std::tmpfile();
    m_fdSaved = ::dup(::fileno(m_stream));
    if (m_file && m_fdSaved >= 0) {
        ::dup2(::fileno(m_file), ::fileno(m_stream));
    } else if (m_fdSaved >= 0) {
        ::close(m_fdSaved);
        m_fdSaved = -1;
    }
}

StdCapture::~StdCapture()
{
    finish();
}

QByteArray StdCapture::finish()
{
    // Makes the destructor's call do nothing after an explicit finish().
    if (m_fdSaved < 0 || !m_file)
        return {};
    // Text still buffered must go out before the descriptor is switched back.
    std::fflush(m_stream);
    ::dup2(m_fdSaved, ::fileno(m_stream));
    ::close(m_fdSaved);
    m_fdSaved = -1;

    QByteArray written;
    std::rewind(m_file);
    char buffer[1024];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
        written.append(buffer, static_cast<qsizetype>(n));
    std::fclose(m_file);
    m_file = nullptr;
    return written;
}
