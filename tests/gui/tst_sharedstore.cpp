// The window and orbeck-cli on one store: the CLI runs as a real process while a window is open.

#include "clirunner.h"
#include "comboitems.h"
#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "core/strings/stringtable.h"
#include "fakenetwork.h"
#include "gui/app/orbeckdlg.h"
#include "gui/list/computerlistdialog.h"
#include "magicpackets.h"
#include "messagerecorder.h"
#include "tempstore.h"
#include "windowsleft.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace {

// PC-2 is the default and the one entry with an SN, so a press for it goes to the service, while
// PC-1 and PC-3 are woken by a packet on the local network.
const QByteArray kThree = storeText(
    {"PC-1,00-01-06-98-91-2A,", "PC-2,00-01-06-98-91-2B,SN0002", "PC-3,00-01-06-98-91-2C,"},
    "ComputerDefault=PC-2\n");

// Opens a ProfileStore of its own on the path, so the names come from the file and not from the
// store object an open window works with.
QStringList storedNames(const QString& path)
{
    QStringList names;
    for (const ComputerEntry& entry : readComputerList(ProfileStore(path)))
        names << entry.name;
    return names;
}

} // namespace

class TestSharedStore : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each data row too, so a window left behind is reported against the
    // row that left it.
    void cleanup() { ORBECK_VERIFY_NO_WINDOW_LEFT(); }
    void cliChangesReachThePicker();
    void pressReadsTheStoreAfresh_data();
    void pressReadsTheStoreAfresh();
    void editorAsksBeforeReplacing_data();
    void editorAsksBeforeReplacing();
};

void TestSharedStore::cliChangesReachThePicker()
{
    // Locals go in reverse order: the window first, then the store it works on, then the folder
    // that holds the file.
    const CliHome home(kThree);
    ProfileStore store(home.storePath());
    COrbeckDlg dlg(store);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* combo = dlg.findChild<QComboBox*>("computerCombo");
    QVERIFY(combo);
    QCOMPARE(combo->currentText(), "PC-2");

    // An exit code means that the CLI has ended and its change is written. The window hears of it
    // later, through the event loop, so the next check has to be one that retries.
    QCOMPARE(home.run({"add", "PC-4", "00:0a:0b:0c:0d:0e"}).exitCode, 0);
    QTRY_COMPARE(comboItems(combo), (QStringList{"PC-1", "PC-2", "PC-3", "PC-4"}));
    QCOMPARE(combo->currentText(), "PC-2");

    // The user's own choice stays chosen too, while it is listed.
    combo->setCurrentIndex(2);
    // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by the user,
    // so the test emits it to pass for one.
    emit combo->activated(2);
    QCOMPARE(home.run({"remove", "PC-1"}).exitCode, 0);
    QTRY_COMPARE(comboItems(combo), (QStringList{"PC-2", "PC-3", "PC-4"}));
    // PC-3 has moved from index 2 to index 1. A picker that kept the index instead of the name
    // would show PC-4 here.
    QCOMPARE(combo->currentText(), "PC-3");
    QCOMPARE(dlg.computerName(), "PC-3");

    // Once it is gone, the picker starts over at the first.
    QCOMPARE(home.run({"remove", "PC-3"}).exitCode, 0);
    QTRY_COMPARE(comboItems(combo), (QStringList{"PC-2", "PC-4"}));
    QCOMPARE(combo->currentText(), "PC-2");
    dlg.reject();
}

void TestSharedStore::pressReadsTheStoreAfresh_data()
{
    QTest::addColumn<QStringList>("change");
    // The journal's events in order, with each post cut down to its body. A local press first
    // lists the addresses and then sends, a remote one posts.
    QTest::addColumn<QStringList>("reached");
    // 2A becomes 3A, one digit for another, so the entry keeps its length and the change can't be
    // told by size.
    QTest::newRow("new MAC, same length")
        << QStringList{"edit", "PC-1", "--mac", "00-01-06-98-91-3A"}
        << QStringList{"addresses", "send from 192.0.2.1"};
    QTest::newRow("SN added") << QStringList{"edit", "PC-1", "--sn", "NEW001"}
                              << QStringList{"post sn=NEW001&mac=00-01-06-98-91-2A"};
    QTest::newRow("SN taken away") << QStringList{"edit", "PC-2", "--sn", ""}
                                   << QStringList{"addresses", "send from 192.0.2.1"};
}

// Another program changes the chosen computer, and the press comes before the window has heard
// of the change: the press uses what is on disk.
void TestSharedStore::pressReadsTheStoreAfresh()
{
    QFETCH(QStringList, change);
    QFETCH(QStringList, reached);
    // A service named, so that the remote road gets as far as its request.
    const CliHome home(kThree + "\n[Settings]\nServiceHost=127.0.0.1:9\n");
    ProfileStore store(home.storePath());
    MessageRecorder recorder;
    Journal journal;
    FakePacketSender sender(journal, {"192.0.2.1"});
    FakeHttpPoster poster(journal, "SUCCESS");
    COrbeckDlg dlg(store, sender, poster);
    auto* combo = dlg.findChild<QComboBox*>("computerCombo");
    combo->setCurrentText(change.at(1));

    QCOMPARE(home.run(change).exitCode, 0);
    // No event loop ran since: the file watcher has told the window nothing yet.
    dlg.onPowerOn();
    // The third field of a post event is its body. The second is dropped, so the rows need not
    // spell out where the request went.
    QStringList seen;
    for (const QString& event : journal.events())
        seen << (event.startsWith("post ") ? "post " + event.section(' ', 2, 2) : event);
    QCOMPARE(seen, reached);
    // The journal reads the same for the old MAC and the new one, so the packet itself has to show
    // that 3A was used.
    if (change.at(2) == "--mac") {
        QCOMPARE(sender.sent().size(), 1);
        QCOMPARE(sender.sent().constFirst().packet, expectedMagicPacket("00010698913A"));
    }
}

void TestSharedStore::editorAsksBeforeReplacing_data()
{
    QTest::addColumn<bool>("cliChanges");
    QTest::addColumn<int>("answer"); // 0: replace, 1: back to the editor
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("stored");
    // PC-4 is the row added in the editor and PC-9 the one added by the CLI. A replace writes the
    // editor's rows whole and does not merge, so PC-9 is gone afterwards.
    const QStringList editorRows{"PC-1", "PC-2", "PC-3", "PC-4"};
    QTest::newRow("no change meanwhile: saved at once") << false << 0 << false << editorRows;
    QTest::newRow("changed meanwhile, replace") << true << 0 << true << editorRows;
    QTest::newRow("changed meanwhile, back to the editor")
        << true << 1 << true << QStringList{"PC-1", "PC-2", "PC-3", "PC-9"};
}

void TestSharedStore::editorAsksBeforeReplacing()
{
    QFETCH(bool, cliChanges);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QStringList, stored);
    const CliHome home(kThree);
    ProfileStore store(home.storePath());
    MessageRecorder recorder;
    // Set before OK is clicked, because the question is asked and answered within that click.
    recorder.setAnswer(answer);
    CComputerListDialog editor(store);
    editor.show();
    // Row -1 appends: PC-4 comes last in the list expected on disk.
    editor.setComputerItem(-1, "PC-4", "00-0A-0B-0C-0D-0E", "");
    if (cliChanges)
        QCOMPARE(home.run({"add", "PC-9", "00:09:09:09:09:09"}).exitCode, 0);

    editor.findChild<QPushButton*>("okButton")->click();
    const QList<MessageRecorder::Message> question{
        {loadString(StringId::IDS_LIST_CHANGED_ON_DISK), MessageIcon::Exclamation}};
    QCOMPARE(recorder.messages(), asked ? question : QList<MessageRecorder::Message>{});
    // With answer 0 the editor closes, whether it asked or not. With answer 1 it stays open and
    // the file keeps what the CLI wrote.
    QCOMPARE(editor.isVisible(), answer == 1);
    QCOMPARE(storedNames(home.storePath()), stored);

    if (answer == 1) {
        // Still the editor's rows; the next OK asks again.
        recorder.clear();
        recorder.setAnswer(0);
        editor.findChild<QPushButton*>("okButton")->click();
        QCOMPARE(recorder.messages(), question);
        // The answer is now 0, so the same four rows go over the file and PC-9 with them.
        QCOMPARE(storedNames(home.storePath()), (QStringList{"PC-1", "PC-2", "PC-3", "PC-4"}));
    }
}

QTEST_MAIN(TestSharedStore)
#include "tst_sharedstore.moc"
