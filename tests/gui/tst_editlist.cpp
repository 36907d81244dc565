// The main window's "编辑": the list editor runs over it and, once confirmed, the picker is
// refilled from the store.

#include "comboitems.h"
#include "core/settings/computerlist.h"
#include "gui/app/orbeckdlg.h"
#include "gui/list/computerlistdialog.h"
#include "tempstore.h"
#include "whenshown.h"
#include "windowsleft.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Each data row starts from these three records with PC-2, the second, as the stored default, so a
// refill that follows the default can be told from one that just takes the first entry.
const QByteArray kStore = storeText(
    {"PC-1,00-01-06-98-91-2A,", "PC-2,00-01-06-98-91-2B,SN0002", "PC-3,00-01-06-98-91-2C,"},
    "ComputerDefault=PC-2\n");

} // namespace

class TestEditList : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { ORBECK_VERIFY_NO_WINDOW_LEFT(); }
    void afterEditor_data();
    void afterEditor();
};

void TestEditList::afterEditor_data()
{
    QTest::addColumn<int>("picked");         // picker entry chosen before editing, -1 for none
    QTest::addColumn<bool>("activated");     // whether that choice was completed (and stored)
    QTest::addColumn<QList<int>>("deleted"); // editor rows deleted, in order
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("powerOn");

    const QStringList all{"PC-1", "PC-2", "PC-3"};
    QTest::newRow("OK refills and applies the default")
        << -1 << false << QList<int>{0} << true << QStringList{"PC-2", "PC-3"} << "PC-2" << true;
    // Row 1 is PC-2, the stored default; with it gone the refill finds no match and falls back to
    // the first entry left.
    QTest::newRow("OK without the default picks the first")
        << -1 << false << QList<int>{1} << true << QStringList{"PC-1", "PC-3"} << "PC-1" << true;
    // Rows move up after each deletion, so deleting row 0 three times empties the list of three.
    QTest::newRow("OK with an empty list")
        << -1 << false << QList<int>{0, 0, 0} << true << QStringList() << "" << false;
    QTest::newRow("OK after another completed choice")
        << 2 << true << QList<int>() << true << all << "PC-3" << true;
    // Index 2 is set but not stored, so the refill goes back to PC-2; the row above did store PC-3
    // and therefore keeps it.
    QTest::newRow("OK refills over an unstored choice")
        << 2 << false << QList<int>() << true << all << "PC-2" << true;
    QTest::newRow("Cancel leaves the window alone")
        << 2 << false << QList<int>{0, 0, 0} << false << all << "PC-3" << true;
}

void TestEditList::afterEditor()
{
    QFETCH(int, picked);
    QFETCH(bool, activated);
    QFETCH(QList<int>, deleted);
    QFETCH(bool, confirmed);
    TempStore temp(kStore);
    COrbeckDlg window(temp.store());
    auto* combo = window.findChild<QComboBox*>("computerCombo");
    auto* powerOn = window.findChild<QPushButton*>("powerOnButton");
    if (picked >= 0) {
        combo->setCurrentIndex(picked);
        // setCurrentIndex() doesn't emit activated(), so the signal that makes the window store
        // the choice is sent by hand.
        if (activated)
            emit combo->activated(picked);
    }
    // Taken after the choice, which may itself have written the default, so that the comparison
    // below covers the editor alone.
    const QByteArray before = temp.fileContent();

    bool shown = false;
    // Set up before the click, because the editor has to be worked and closed while click() is
    // still running; shown is checked straight after it.
    whenShown<CComputerListDialog>([&](CComputerListDialog* editor) {
        shown = true;
        auto* list = editor->findChild<QTableWidget*>("computerList");
        for (int row : deleted) {
            list->selectRow(row);
            editor->onDelete();
        }
        editor->findChild<QPushButton*>(confirmed ? "okButton" : "cancelButton")->click();
    });
    window.findChild<QPushButton*>("editListButton")->click();
    QVERIFY(shown);

    QTEST(comboItems(combo), "items");
    QTEST(combo->currentText(), "current");
    QTEST(powerOn->isEnabled(), "powerOn");
    if (confirmed)
        QCOMPARE(window.computerName(), combo->currentText());
    else
        QCOMPARE(temp.fileContent(), before);
}

QTEST_MAIN(TestEditList)
#include "tst_editlist.moc"
