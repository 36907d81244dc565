/*
 * Keeps an orbeck.conf in a temporary folder and opens a ProfileStore on it, after writing any raw
 * text given.
 */
#include "tempstore.h"

#include <QFile>

TempStore::TempStore()
    : TempStore(QByteArray())
{}

TempStore::TempStore(const QByteArray& fileContent)
{
    // Null content leaves the file absent, while empty content that is not null creates an empty
    // one.
    if (!fileContent.isNull()) {
        QFile file(path());
        if (file.open(QIODevice::WriteOnly))
            file.write(fileContent);
    }
    m_store = std::make_unique<ProfileStore>(path());
}

QString TempStore::path() const
{
    return m_dir.filePath(QStringLiteral("orbeck.conf"));
}

QByteArray TempStore::fileContent() const
{
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::unique_ptr<ProfileStore> TempStore::reopen() const
{
    return std::make_unique<ProfileStore>(path());
}

QByteArray storeText(const QStringList& values, const QString& extra)
{
    QString text = QStringLiteral("[ComputerList]\nComputerCount=%1\n").arg(values.size());
    // Keys count from 1: {"a", "b"} gives ComputerCount=2, Computer1=a, Computer2=b.
    for (qsizetype i = 0; i < values.size(); ++i)
        text += QStringLiteral("Computer%1=%2\n").arg(i + 1).arg(values[i]);
    return (text + extra).toUtf8();
}
