#pragma once

#include "core/list/computerentry.h"

#include <QObject>

class ProfileStore;
class QFileSystemWatcher;
class QTimer;

/// Follows the store's file as any program saves it (orbeck-cli, another window, this program's
/// own store object): the store is read afresh after each save, and listChanged() tells when the
/// computer list in it is no longer the one seen last.
class StoreWatcher final : public QObject
{
    Q_OBJECT
public:
    /// Reads the store afresh and takes its list as the one seen last.
    explicit StoreWatcher(ProfileStore& store, QObject* parent = nullptr);
    ~StoreWatcher() override;
    Q_DISABLE_COPY_MOVE(StoreWatcher)

    /// The stored list as seen last.
    const ComputerList& list() const { return m_list; }

    /// Reads the store afresh now, without waiting for the file system's word: for a step that
    /// must see a save made a moment ago. Emits listChanged() when the list is not the one seen
    /// last.
    void checkNow();

signals:
    /// Once for each save that changed the stored list; the store holds the new list already.
    void listChanged();

private:
    void watchFile();

    ProfileStore& m_store;
    ComputerList m_list;
    QFileSystemWatcher* m_fileWatcher = nullptr;
    QTimer* m_settle = nullptr;
};
