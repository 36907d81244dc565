#include "core/settings/storewatcher.h"

#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace {

// A save is a burst of events (the file, its folder, the rename that replaces it); they are taken
// as one once the file system has been quiet this long.
constexpr int kSettleMs = 100;

} // namespace

StoreWatcher::StoreWatcher(ProfileStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_fileWatcher(new QFileSystemWatcher(this))
    , m_settle(new QTimer(this))
{
    // Saves replace the file whole, so its folder is watched too: that also sees the file come
    // back after it was replaced or made for the first time.
    const QFileInfo storeFile(m_store.fileName());
    QDir().mkpath(storeFile.absolutePath());
    m_fileWatcher->addPath(storeFile.absolutePath());
    watchFile();
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMs);
    connect(m_fileWatcher, &QFileSystemWatcher::fileChanged, m_settle, qOverload<>(&QTimer::start));
    connect(m_fileWatcher, &QFileSystemWatcher::directoryChanged, m_settle,
            qOverload<>(&QTimer::start));
    connect(m_settle, &QTimer::timeout, this, &StoreWatcher::checkNow);

    m_store.reload();
    m_list = readComputerList(m_store);
}

StoreWatcher::~StoreWatcher() = default;

void StoreWatcher::checkNow()
{
    watchFile();
    m_store.reload();
    ComputerList list = readComputerList(m_store);
    if (list == m_list)
        return;
    m_list = std::move(list);
    emit listChanged();
}

void StoreWatcher::watchFile()
{
    // A replaced file is a new one, which the watcher lost with the old.
    const QString path = QFileInfo(m_store.fileName()).absoluteFilePath();
    if (QFileInfo::exists(path) && !m_fileWatcher->files().contains(path))
        m_fileWatcher->addPath(path);
}
