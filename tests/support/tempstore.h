#pragma once

#include "core/list/computerentry.h"
#include "core/settings/profilestore.h"

#include <memory>
#include <QTemporaryDir>

/// A settings store in a fresh temporary folder, optionally prepared from raw file text, as a
/// person would have edited it.
class TempStore
{
public:
    TempStore();
    explicit TempStore(const QByteArray& fileContent);

    ProfileStore& store() { return *m_store; }
    QString path() const;
    /// The file's bytes as they are on disk now.
    QByteArray fileContent() const;
    /// A fresh store object on the same file, to see what really reached the disk.
    std::unique_ptr<ProfileStore> reopen() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ProfileStore> m_store;
};

/// "ComputerCount" and the values Computer1.. for a raw store file.
QByteArray storeText(const QStringList& values, const QString& extra = {});
