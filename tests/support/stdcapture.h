#pragma once

#include <cstdio>
#include <QByteArray>

/// Catches what the process writes to a standard stream (stdout or stderr) while it lives, at the
/// file descriptor, so writes from any thread are caught.
class StdCapture final
{
public:
    explicit StdCapture(FILE* stream);
    ~StdCapture();
    Q_DISABLE_COPY_MOVE(StdCapture)

    /// Stops catching and gives what was written.
    QByteArray finish();

private:
    FILE* m_stream;
    FILE* m_file = nullptr;
    int m_fdSaved = -1;
};
