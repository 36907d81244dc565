#include "core/settings/appsettings.h"
#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "core/settings/storewatcher.h"
#include "tempstore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Long enough for the file system's word and the settle after it, even on a loaded machine.
constexpr int kQuietMs = 1500;

enum class Writer
{
    SaveFile,   ///< a new file renamed over the old, as every save of the store does
    InPlace,    ///< the same file cut short and written again, as a text editor may
    Remove,     ///< the file deleted
    OtherStore, ///< another store object on the same file, as orbeck-cli has
};

const QByteArray kTwo = storeText({"A,01-23-45-67-89-AA,", "B,01-23-45-67-89-BB,"});

QStringList namesOf(const ComputerList& list)
{
    QStringList names;
    for (const ComputerEntry& entry : list)
        names << entry.name;
    return names;
}

bool writeFile(const QString& path, const QByteArray& content, Writer writer);

/// Another program's save, a moment after the last: the file system's clock moves in ticks of some
/// milliseconds, and a reader can't tell a same-size save within the tick it read in from the file
/// it has (the programs' own saves see to that, see sameSizeSaveWithinOneClockTick).
bool writeLater(const QString& path, const QByteArray& content, Writer writer)
{
    const QDateTime before = QFileInfo(path).lastModified();
    if (!writeFile(path, content, writer))
        return false;
    if (!before.isValid() || !QFileInfo::exists(path) || QFileInfo(path).lastModified() > before)
        return true;
    QFile written(path);
    return written.open(QIODevice::ReadWrite) &&
           written.setFileTime(before.addMSecs(1), QFileDevice::FileModificationTime);
}

bool writeFile(const QString& path, const QByteArray& content, Writer writer)
{
    switch (writer) {
    case Writer::SaveFile: {
        QSaveFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
               file.commit();
    }
    case Writer::InPlace: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(content) == content.size();
    }
    case Writer::Remove:
        return QFile::remove(path);
    case Writer::OtherStore: {
        // The content's list, written the way the programs write it.
        const QString scratch = path + ".scratch";
        if (!writeFile(scratch, content, Writer::SaveFile))
            return false;
        const ComputerList list = readComputerList(ProfileStore(scratch));
        const QString defaultName = computerDefault(ProfileStore(scratch));
        QFile::remove(scratch);
        ProfileStore other(path);
        return writeComputerList(other, list) && setComputerDefault(other, defaultName);
    }
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Writer)

// The one watcher of the store's file that the window and the list editor share.
class TestStoreWatcher : public QObject
{
    Q_OBJECT
private slots:
    void anotherWriterIsSeenOnce_data();
    void anotherWriterIsSeenOnce();
    void followsSaveAfterSave();
    void ownWritesAreSavesLikeAnyOther();
    void checkNowSeesASaveAtOnce();
    void sameSizeSaveWithinOneClockTick();
};

void TestStoreWatcher::anotherWriterIsSeenOnce_data()
{
    QTest::addColumn<QByteArray>("before"); // empty: no file yet
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<int>("emitted");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("storedDefault");

    const QByteArray three =
        storeText({"A,01-23-45-67-89-AA,", "B,01-23-45-67-89-BB,", "C,01-23-45-67-89-CC,"});
    const QByteArray otherMac = storeText({"A,01-23-45-67-89-AA,", "B,01-23-45-67-89-B0,"});
    const QByteArray newDefault =
        storeText({"A,01-23-45-67-89-AA,", "B,01-23-45-67-89-BB,"}, "ComputerDefault=B\n");
    const QStringList ab{"A", "B"};
    const QStringList abc{"A", "B", "C"};

    QTest::newRow("entry added, saved") << kTwo << three << Writer::SaveFile << 1 << abc << "";
    QTest::newRow("entry added, in place") << kTwo << three << Writer::InPlace << 1 << abc << "";
    QTest::newRow("entry added, other store")
        << kTwo << three << Writer::OtherStore << 1 << abc << "";
    QTest::newRow("MAC changed") << kTwo << otherMac << Writer::SaveFile << 1 << ab << "";
    QTest::newRow("file made") << QByteArray() << kTwo << Writer::SaveFile << 1 << ab << "";
    QTest::newRow("file removed") << kTwo << QByteArray() << Writer::Remove << 1 << QStringList()
                                  << "";
    // The store is read afresh all the same: the new default is there to be read.
    QTest::newRow("only the default changed")
        << kTwo << newDefault << Writer::SaveFile << 0 << ab << "B";
    QTest::newRow("same list written again") << kTwo << kTwo << Writer::OtherStore << 0 << ab << "";
}

void TestStoreWatcher::anotherWriterIsSeenOnce()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(Writer, writer);
    QFETCH(int, emitted);
    QFETCH(QStringList, names);
    QFETCH(QString, storedDefault);
    TempStore temp;
    if (!before.isEmpty())
        QVERIFY(writeFile(temp.path(), before, Writer::SaveFile));
    ProfileStore store(temp.path());
    StoreWatcher watcher(store);
    QSignalSpy changed(&watcher, &StoreWatcher::listChanged);
    QCOMPARE(namesOf(watcher.list()), namesOf(readComputerList(ProfileStore(temp.path()))));

    QVERIFY(writeLater(temp.path(), after, writer));
    if (emitted > 0)
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), emitted, 10000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(computerDefault(store), storedDefault, 10000);
    // A save is a burst of file events; it counts once.
    QTest::qWait(kQuietMs);
    QCOMPARE(changed.size(), emitted);
    QCOMPARE(namesOf(watcher.list()), names);
    QCOMPARE(namesOf(readComputerList(store)), names);
    QCOMPARE(computerDefault(store), storedDefault);
}

// A save replaces the file: the watcher goes on following the new one, also when the next
// writer changes it in place.
void TestStoreWatcher::followsSaveAfterSave()
{
    TempStore temp(kTwo);
    StoreWatcher watcher(temp.store());
    QSignalSpy changed(&watcher, &StoreWatcher::listChanged);
    QStringList values{"A,01-23-45-67-89-AA,", "B,01-23-45-67-89-BB,"};
    for (int n = 3; n <= 6; ++n) {
        values << QStringLiteral("PC-%1,01-23-45-67-89-0%1,").arg(n);
        const Writer writer = n % 2 ? Writer::SaveFile : Writer::InPlace;
        QVERIFY(writeLater(temp.path(), storeText(values), writer));
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), n - 2, 10000);
        QCOMPARE(watcher.list().size(), n);
    }
}

// The watched store's own saves reach the file like anyone's: a changed list is told once, the
// chosen computer's name alone is not.
void TestStoreWatcher::ownWritesAreSavesLikeAnyOther()
{
    TempStore temp(kTwo);
    StoreWatcher watcher(temp.store());
    QSignalSpy changed(&watcher, &StoreWatcher::listChanged);

    QVERIFY(setComputerDefault(temp.store(), "B"));
    QTest::qWait(kQuietMs);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(computerDefault(temp.store()), "B");

    QVERIFY(writeComputerList(temp.store(), {{"Z", "01-23-45-67-89-FF", {}}}));
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 10000);
    QTest::qWait(kQuietMs);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(namesOf(watcher.list()), QStringList{"Z"});
    // Reading the file afresh kept what the store had written.
    QCOMPARE(computerDefault(temp.store()), "B");
}

// A step that must see a save made a moment ago asks at once; the file system's later word about
// the same save adds nothing.
void TestStoreWatcher::checkNowSeesASaveAtOnce()
{
    TempStore temp(kTwo);
    StoreWatcher watcher(temp.store());
    QSignalSpy changed(&watcher, &StoreWatcher::listChanged);
    watcher.checkNow();
    QCOMPARE(changed.size(), 0);

    ProfileStore other(temp.path());
    QVERIFY(writeComputerList(other, {{"Z", "01-23-45-67-89-FF", {}}}));
    watcher.checkNow();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(namesOf(watcher.list()), QStringList{"Z"});
    QCOMPARE(namesOf(readComputerList(temp.store())), QStringList{"Z"});
    QTest::qWait(kQuietMs);
    QCOMPARE(changed.size(), 1);
}

// The file system stamps a file with a clock that moves in ticks of some milliseconds, and a
// reader takes a file of the same size and time for the one it has read. So each save is stamped
// later than the file it replaces, even when the clock has not moved on, or that file's time is
// ahead of it.
void TestStoreWatcher::sameSizeSaveWithinOneClockTick()
{
    TempStore temp(kTwo);
    StoreWatcher watcher(temp.store());
    QSignalSpy changed(&watcher, &StoreWatcher::listChanged);
    const QDateTime ahead = QDateTime::currentDateTimeUtc().addSecs(3600);
    QFile stored(temp.path());
    QVERIFY(stored.open(QIODevice::ReadWrite));
    QVERIFY(stored.setFileTime(ahead, QFileDevice::FileModificationTime));
    stored.close();
    watcher.checkNow();

    const QByteArray otherMac = storeText({"A,01-23-45-67-89-AA,", "B,01-23-45-67-89-B0,"});
    QCOMPARE(otherMac.size(), kTwo.size());
    QVERIFY(writeFile(temp.path(), otherMac, Writer::OtherStore));
    QVERIFY(QFileInfo(temp.path()).lastModified() > ahead);

    watcher.checkNow();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(readComputerList(temp.store()).value(1).mac, "01-23-45-67-89-B0");
}

QTEST_GUILESS_MAIN(TestStoreWatcher)
#include "tst_storewatcher.moc"
