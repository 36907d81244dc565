/*
 * Checks how the computer list is kept in a profile store: the numbered keys, the "name,MAC,SN"
 * values, reading and writing the whole list, and finding one computer by name. Most tests fill a
 * TempStore, act on its store and then look again through a reopened one, so that the file is
 * judged and not the memory of the first store. Others make a save fail, kill the saving process,
 * or leave a lock file in the way, and check that the list stays whole.
 */
#include "core/settings/computerlist.h"
#include "tempstore.h"

#include <csignal>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class TestComputerList : public QObject
{
    Q_OBJECT
private slots:
    void makeEntryKey_data();
    void makeEntryKey();
    void parseComputerEntry_data();
    void parseComputerEntry();
    void readComputerList_data();
    void readComputerList();
    void writeThenReadRoundTrip_data();
    void writeThenReadRoundTrip();
    void writeBlanksTheRestOfALongerList();
    void writeEmptyListBlanksEverything();
    void writeLeavesDefaultAlone();
    void writeFailureIsReported();
    void killedMidSaveLeavesOldOrNewList();
    void emptyLockBesideTheStore_data();
    void emptyLockBesideTheStore();
    void lookupComputer_data();
    void lookupComputer();
    void lookupMissKeepsOutputs();
};

void TestComputerList::makeEntryKey_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("key");
    // Positions count from 1 and are not padded with zeros, so 10 gives "Computer10". The reader
    // depends on the same form.
    QTest::newRow("first") << 1 << "Computer1";
    QTest::newRow("two digits") << 10 << "Computer10";
    QTest::newRow("eleven") << 11 << "Computer11";
}

void TestComputerList::makeEntryKey()
{
    QFETCH(int, n);
    QFETCH(QString, key);
    QCOMPARE(::makeEntryKey(n), key);
}

void TestComputerList::parseComputerEntry_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("all three") << "PC-1,00-01-06-98-91-2A,SN0001"
                               << "PC-1"
                               << "00-01-06-98-91-2A"
                               << "SN0001" << true;
    QTest::newRow("trailing comma") << "PC-1,00-01-06-98-91-2A,"
                                    << "PC-1"
                                    << "00-01-06-98-91-2A"
                                    << "" << true;
    QTest::newRow("no sn") << "PC-1,00-01-06-98-91-2A"
                           << "PC-1"
                           << "00-01-06-98-91-2A"
                           << "" << true;
    // An entry without a MAC is not accepted, yet its name is still filled in; lookupComputer()
    // can find such an entry by that name.
    QTest::newRow("name only") << "PC-1"
                               << "PC-1"
                               << ""
                               << "" << false;
    QTest::newRow("commas only") << ",,,"
                                 << ""
                                 << ""
                                 << "" << false;
    // Leading commas are skipped and a run of commas separates like one. An empty field in the
    // middle therefore can't be kept: in "a,,b" the b would be read as the MAC.
    QTest::newRow("leading and doubled commas") << ",,PC-1,,,MAC,,SN"
                                                << "PC-1"
                                                << "MAC"
                                                << "SN" << true;
    QTest::newRow("fourth field ignored") << "a,b,c,d"
                                          << "a"
                                          << "b"
                                          << "c" << true;
    QTest::newRow("spaces kept") << " PC 1 , M ,S "
                                 << " PC 1 "
                                 << " M "
                                 << "S " << true;
    QTest::newRow("chinese and semicolon") << "客厅电脑;1,00-01-06-98-91-2A,\"X\""
                                           << "客厅电脑;1"
                                           << "00-01-06-98-91-2A"
                                           << "\"X\"" << true;
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "" << false;
}

void TestComputerList::parseComputerEntry()
{
    QFETCH(QString, value);
    const ComputerEntry entry = ::parseComputerEntry(value);
    QTEST(entry.name, "name");
    QTEST(entry.mac, "mac");
    QTEST(entry.sn, "sn");
    QTEST(entry.isAccepted(), "accepted");
}

// Raw store files, as a person may have edited them, and the names that are listed.
void TestComputerList::readComputerList_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("no file") << QByteArray() << QStringList();
    // The count decides what is read: without it Computer1 is not listed, though its entry is
    // complete.
    QTest::newRow("count absent") << QByteArray("[ComputerList]\nComputer1=A,M,\n")
                                  << QStringList();
    QTest::newRow("count not a number") << QByteArray("[ComputerList]\nComputerCount=x\n"
                                                      "Computer1=A,M,\n")
                                        << QStringList();
    QTest::newRow("count negative") << QByteArray("[ComputerList]\nComputerCount=-1\n"
                                                  "Computer1=A,M,\n")
                                    << QStringList();
    // The count is the last position to look at, not the number of usable entries: with 3 and no
    // Computer2, the reader must go on past the gap to reach C.
    QTest::newRow("gap in the middle") << QByteArray("[ComputerList]\nComputerCount=3\n"
                                                     "Computer1=A,M,\nComputer3=C,M,\n")
                                       << QStringList{"A", "C"};
    QTest::newRow("empty and incomplete skipped")
        << storeText({"A,M,", "", "B", ",,,", "C,M,S"}) << QStringList{"A", "C"};
    QTest::newRow("beyond the count not read")
        << storeText({"A,M,", "B,M,"}, "Computer3=C,M,\n") << QStringList{"A", "B"};
    QTest::newRow("stored order, not sorted")
        << storeText({"b,M,", "a,M,", "C,M,"}) << QStringList{"b", "a", "C"};
    QTest::newRow("duplicates both listed")
        << storeText({"A,M1,", "A,M2,"}) << QStringList{"A", "A"};
    QTest::newRow("position past nine")
        << storeText({"1,M,", "2,M,", "3,M,", "4,M,", "5,M,", "6,M,", "7,M,", "8,M,", "9,M,",
                      "10,M,", "11,M,"})
        << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};
    // Position 1 is looked up as "Computer1", so "Computer01" is never matched, while position 2
    // still finds B.
    QTest::newRow("leading zeros are other names")
        << QByteArray("[ComputerList]\nComputerCount=2\nComputer01=A,M,\nComputer2=B,M,\n")
        << QStringList{"B"};
    // 2147483647 is the largest 32-bit int. Looking up every position in turn would take two
    // billion steps for the one entry here, and a counter stepped past the end would overflow.
    QTest::newRow("huge count is harmless")
        << QByteArray("[ComputerList]\nComputerCount=2147483647\nComputer1=A,M,\n")
        << QStringList{"A"};
    // The spaces around the first = and the carriage returns are not part of the text, but the
    // space before the comma is, so the name is "PC; 1 " with its last space.
    QTest::newRow("hand-edited text kept verbatim")
        << QByteArray("[ComputerList]\nComputerCount = 1\r\nComputer1=PC; 1 , 00-01 ,\"S\\N\"\r\n")
        << QStringList{"PC; 1 "};
}

void TestComputerList::readComputerList()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    TempStore temp(file);
    QStringList listed;
    for (const ComputerEntry& entry : ::readComputerList(temp.store()))
        listed << entry.name;
    QCOMPARE(listed, names);
}

void TestComputerList::writeThenReadRoundTrip_data()
{
    QTest::addColumn<ComputerList>("entries");
    QTest::newRow("plain") << ComputerList{{"PC-1", "00-01-06-98-91-2A", ""},
                                           {"PC-2", "00-01-06-98-91-2B", "SN0001"}};
    QTest::newRow("chinese") << ComputerList{{"客厅的电脑", "00-01-06-98-91-2A", "ABC123"}};
    // The leading space, the semicolon, the # and quotes, the backslashes, the = and the SN of two
    // spaces could each be trimmed, cut off as a comment or unescaped on the way. All must come
    // back unchanged.
    QTest::newRow("characters an INI file mangles")
        << ComputerList{{" a;b #c \"q\" \\x41 \\\\ =", "M=1", "  "}};
    // Written raw, a line break inside a name would end the entry's line in the file, and the rest
    // would be read as another line.
    QTest::newRow("line breaks and control characters")
        << ComputerList{{"two\nlines\r\tend", QString(QChar(1)) + "M", ""}};
}

void TestComputerList::writeThenReadRoundTrip()
{
    QFETCH(ComputerList, entries);
    TempStore temp;
    QVERIFY(writeComputerList(temp.store(), entries));
    QCOMPARE(::readComputerList(*temp.reopen()), entries);
    // What reaches the file is one value per entry, with the trailing comma of an empty SN.
    const auto reopened = temp.reopen();
    // The list counts from 0 and the keys from 1, so entries[0] is stored under Computer1. In the
    // plain row that value is "PC-1,00-01-06-98-91-2A,".
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QCOMPARE(reopened->getProfileString(kComputerListSection, ::makeEntryKey(int(i) + 1)),
                 entries[i].name + ',' + entries[i].mac + ',' + entries[i].sn);
    }
}

void TestComputerList::writeBlanksTheRestOfALongerList()
{
    TempStore temp;
    const ComputerEntry e{"N", "M", ""};
    // Five entries fill Computer1 to Computer5. The list of two that follows must replace the
    // first two and blank the other three, or old computers would stay in the file.
    QVERIFY(writeComputerList(temp.store(), ComputerList(5, e)));
    QVERIFY(writeComputerList(temp.store(), {{"A", "MA", ""}, {"B", "MB", "S"}}));
    auto store = temp.reopen();
    QCOMPARE(store->getProfileInt(kComputerListSection, kComputerCountEntry, -1), 2);
    QCOMPARE(store->getProfileString(kComputerListSection, "Computer1"), "A,MA,");
    QCOMPARE(store->getProfileString(kComputerListSection, "Computer2"), "B,MB,S");
    // The keys stay in the section with empty values. entryNames() shows that they are there, and
    // the default "absent" must not come back in place of an empty value.
    for (const char* key : {"Computer3", "Computer4", "Computer5"}) {
        QVERIFY(store->entryNames(kComputerListSection).contains(key));
        QCOMPARE(store->getProfileString(kComputerListSection, key, "absent"), "");
    }
    // Growing from two entries to four puts the blanked Computer3 and Computer4 to use again,
    // while Computer5 stays blank.
    QVERIFY(writeComputerList(*store, ComputerList(4, e)));
    store = temp.reopen();
    QCOMPARE(store->getProfileString(kComputerListSection, "Computer4"), "N,M,");
    QCOMPARE(store->getProfileString(kComputerListSection, "Computer5", "absent"), "");
    QCOMPARE(::readComputerList(*store).size(), 4);
}

void TestComputerList::writeEmptyListBlanksEverything()
{
    TempStore temp(storeText({"A,M,", "B,M,"}));
    QVERIFY(writeComputerList(temp.store(), {}));
    auto store = temp.reopen();
    QCOMPARE(store->getProfileInt(kComputerListSection, kComputerCountEntry, -1), 0);
    QCOMPARE(store->getProfileString(kComputerListSection, "Computer1", "absent"), "");
    QVERIFY(::readComputerList(*store).isEmpty());
}

void TestComputerList::writeLeavesDefaultAlone()
{
    // The default shares the section with the list but is not part of it. B leaves the list here
    // and ComputerDefault still names it, so a caller that removes the default computer has to
    // deal with this key itself.
    TempStore temp(storeText({"A,M,", "B,M,"}, "ComputerDefault=B\n"));
    QVERIFY(writeComputerList(temp.store(), {{"A", "M", ""}}));
    QCOMPARE(temp.reopen()->getProfileString(kComputerListSection, kComputerDefaultEntry), "B");
}

void TestComputerList::writeFailureIsReported()
{
    // A folder where the file should be: no one, root included, can save over it.
    QTemporaryDir dir;
    const QString path = dir.filePath("orbeck.conf");
    QVERIFY(QDir(dir.path()).mkdir("orbeck.conf"));
    ProfileStore store(path);
    const ComputerList entries{{"A", "M", ""}, {"B", "M", "S"}};
    QVERIFY(!writeComputerList(store, entries));
    // The same list must fail again: a store that took the first attempt's values for saved could
    // see nothing to change and report success.
    QVERIFY(!writeComputerList(store, entries));
    // The rejected list is dropped: the store holds what the file holds.
    QVERIFY(::readComputerList(store).isEmpty());

    // Once the way is clear, a later write of something else does not carry the rejected list.
    QVERIFY(QDir(dir.path()).rmdir("orbeck.conf"));
    // This save writes another key of the same section, so anything left over from the rejected
    // list would reach the file with it.
    store.writeProfileString(kComputerListSection, kComputerDefaultEntry, "A");
    QVERIFY(store.flush());
    // A new ProfileStore on the path shows what the file holds, whatever the first store has in
    // memory.
    QVERIFY(::readComputerList(ProfileStore(path)).isEmpty());
    QCOMPARE(ProfileStore(path).getProfileString(kComputerListSection, kComputerDefaultEntry), "A");

    // And the next write of the list says it succeeded, and did.
    QVERIFY(writeComputerList(store, entries));
    QCOMPARE(::readComputerList(ProfileStore(path)), entries);
}

void TestComputerList::killedMidSaveLeavesOldOrNewList()
{
    // A child process saves two lists of different lengths over and over and is killed at some
    // moment; the file must then hold one of the two lists, whole.
    TempStore temp;
    // The lists differ in length and in every name, so a file cut short or mixed from both equals
    // neither.
    const ComputerList shortList(300, ComputerEntry{"short", "00-01-06-98-91-2A", ""});
    const ComputerList longList(3000, ComputerEntry{"long", "00-01-06-98-91-2B", "SN0001"});
    // The file needs a whole list from the start, since the first child may be killed before it
    // has finished any save.
    QVERIFY(writeComputerList(temp.store(), shortList));
    for (int round = 0; round < 8; ++round) {
        // The child opens its own store and never leaves its loop, so it can't return into the
        // test framework and run the remaining tests a second time.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ProfileStore store(temp.path());
            // Even turns write the long list and odd turns the short one, so each save after the
            // first changes the whole content.
            for (int i = 0;; ++i)
                writeComputerList(store, i % 2 ? shortList : longList);
        }
        // The wait grows from 15 ms in round 0 to 64 ms in round 7, so that the kills land at
        // different points of a save.
        QTest::qSleep(15 + round * 7);
        // SIGKILL can't be caught, so the child gets no chance to finish the save or tidy up after
        // itself.
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so that nothing is still writing when the file is
        // read.
        waitpid(child, &status, 0);
        const ComputerList stored = ::readComputerList(*temp.reopen());
        QVERIFY2(stored == shortList || stored == longList,
                 qPrintable(QStringLiteral("round %1: %2 entries").arg(round).arg(stored.size())));
    }
}

// A writer killed after creating the store's lock file but before filling in its process id
// leaves an empty lock. The next save clears it at once; a live writer's lock still holds it.
void TestComputerList::emptyLockBesideTheStore_data()
{
    QTest::addColumn<int>("ageMs");  // how old the empty lock is when the save starts
    QTest::addColumn<int>("heldMs"); // a live writer holds it this long, then removes it; 0: none
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::newRow("left by a killed writer") << 5000 << 0 << 0 << 1000;
    QTest::newRow("left a moment ago") << 0 << 0 << 0 << 1000;
    // The lower bound is 100 ms under the hold of 1500 ms because the timer starts only after the
    // writer's thread does. The wide upper bound leaves room for a slow machine.
    QTest::newRow("a live writer's, not filled in yet") << 0 << 1500 << 1400 << 15000;
}

void TestComputerList::emptyLockBesideTheStore()
{
    QFETCH(int, ageMs);
    QFETCH(int, heldMs);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    TempStore temp;
    const QString lockPath = temp.path() + ".lock";
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // The file time can only be set while the file is open. An age of 5000 puts it five seconds in
    // the past.
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addMSecs(-ageMs),
                             QFileDevice::FileModificationTime));
    std::thread writer;
    if (heldMs > 0) {
        // The file is empty in every row; the flock alone tells a live writer from a dead one. It
        // lasts as long as this handle is open, and LOCK_NB makes a conflict fail the test and not
        // hang it.
        QCOMPARE(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
        writer = std::thread([&lock, &lockPath, heldMs] {
            QTest::qSleep(heldMs);
            // The file goes before the flock is given up. The other way round, the waiting save
            // could clear the empty file and make its own lock, which this line would then delete.
            QFile::remove(lockPath);
            lock.close();
        });
    } else {
        // With the handle closed, the empty file stays behind and nobody holds it, as after a
        // killed writer.
        lock.close();
    }

    const ComputerList entries{{"A", "00-01-06-98-91-2A", ""}};
    QElapsedTimer timer;
    timer.start();
    const bool saved = writeComputerList(temp.store(), entries);
    // Taken before the join, so that only the save is measured and not the rest of the writer's
    // sleep.
    const qint64 elapsed = timer.elapsed();
    // Joined before the checks: a failing QVERIFY returns at once, and destroying a thread that
    // was not joined ends the whole program. The thread also uses lock and lockPath of this
    // function by reference.
    if (writer.joinable())
        writer.join();
    QVERIFY(saved);
    QCOMPARE(::readComputerList(*temp.reopen()), entries);
    QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(QString::number(elapsed) + " ms"));
    QVERIFY(!QFile::exists(lockPath));
}

void TestComputerList::lookupComputer_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("sn");
    const QByteArray list = storeText({"PC-1,M1,S1", "PC-1,M2,S2", "PC-10,M10,", "Bare"});
    QTest::newRow("first of two wins") << list << "PC-1" << true << "M1"
                                       << "S1";
    QTest::newRow("case matters") << list << "pc-1" << false << ""
                                  << "";
    QTest::newRow("prefix is no match") << list << "PC" << false << ""
                                        << "";
    QTest::newRow("longer name") << list << "PC-10" << true << "M10"
                                 << "";
    // Unlike readComputerList(), the lookup does not leave out an entry without a MAC, so a caller
    // that gets true must still expect an empty one.
    QTest::newRow("name only is found") << list << "Bare" << true << ""
                                        << "";
    // Computer2 is in the file, but the count is 1, so the lookup stops where the reader does.
    QTest::newRow("beyond the count")
        << storeText({"A,M,"}, "Computer2=B,M,\n") << "B" << false << ""
        << "";
    QTest::newRow("empty store") << QByteArray() << "A" << false << ""
                                 << "";
}

void TestComputerList::lookupComputer()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    TempStore temp(file);
    QString mac, sn;
    QTEST(::lookupComputer(temp.store(), name, mac, sn), "found");
    QTEST(mac, "mac");
    QTEST(sn, "sn");
}

void TestComputerList::lookupMissKeepsOutputs()
{
    TempStore temp(storeText({"A,M,S"}));
    // The outputs start with text of their own because the misses in the table start from empty
    // strings and could not tell "left alone" from "cleared".
    QString mac = "old mac", sn = "old sn";
    QVERIFY(!::lookupComputer(temp.store(), "B", mac, sn));
    QCOMPARE(mac, "old mac");
    QCOMPARE(sn, "old sn");
}

QTEST_GUILESS_MAIN(TestComputerList)
#include "tst_computerlist.moc"
