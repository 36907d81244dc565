/*
 * Drives the computer list editor, CComputerListDialog, through its widgets and slots and checks
 * the table, the selection, the messages raised and the stored text. A typical test seeds a
 * TempStore with text, builds the dialog on that store, clicks or calls a slot, and compares the
 * result with expected Rows. Whatever opens from the editor is answered in advance: a whenShown
 * callback must be registered before the click that opens the entry dialog, and a ChooserAnswer
 * must be alive before an import or export. Edits stay in the dialog until OK, so tests about
 * saving run the dialog to its end and then read the store again. The message recorder and the
 * temporary folder are shared members, made afresh around each test run.
 */
#include "core/settings/computerlist.h"
#include "core/strings/stringtable.h"
#include "core/xmlfile/listfile.h"
#include "gui/common/filechooser.h"
#include "gui/list/addcomputerdialog.h"
#include "gui/list/computerlistdialog.h"
#include "messagerecorder.h"
#include "tempstore.h"
#include "whenshown.h"
#include "windowsleft.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using Rows = QList<QStringList>; // name, MAC, SN of each row

namespace {

// Finds the table by its object name, which the dialog has to keep: after a rename findChild
// returns null and the tests lose the table.
QTableWidget* listOf(CComputerListDialog& dialog)
{
    return dialog.findChild<QTableWidget*>("computerList");
}

// Takes any widget because the editor and the entry dialog both have an "okButton" and a
// "cancelButton"; the argument decides whose button is meant.
QPushButton* buttonOf(QWidget& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(name);
}

// Reads the table into plain texts for comparison. A cell without an item reads as an empty
// string, so it compares equal to an item with empty text.
Rows rowsOf(CComputerListDialog& dialog)
{
    QTableWidget* list = listOf(dialog);
    Rows rows;
    for (int row = 0; row < list->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 3; ++column)
            cells << (list->item(row, column) ? list->item(row, column)->text() : QString());
        rows << cells;
    }
    return rows;
}

// Returns the selected row numbers. selectedRows() gives one index for a fully selected row, so a
// row of three cells counts once.
QList<int> selectedRowsOf(CComputerListDialog& dialog)
{
    QList<int> rows;
    for (const QModelIndex& index : listOf(dialog)->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

// Turns rows into the list type that readComputerList returns, so that the two can be compared. A
// row must have its three cells, as they are taken by index.
ComputerList entriesOf(const Rows& rows)
{
    ComputerList entries;
    for (const QStringList& row : rows)
        entries.append({row[0], row[1], row[2]});
    return entries;
}

// Builds store text from rows by joining the cells with commas. An empty SN still leaves its
// comma: the first row of kThree becomes "PC-1,00-01-06-98-91-2A,". A cell must not contain a
// comma itself, since it would shift the fields after it.
QByteArray storeOf(const Rows& rows)
{
    QStringList values;
    for (const QStringList& row : rows)
        values << row.join(',');
    return storeText(values);
}

// Three rows are the fewest with a first, a middle and a last one. The MACs differ in the last
// byte and only PC-2 has an SN, so rows or cells that get mixed up show in a comparison.
const Rows kThree{{"PC-1", "00-01-06-98-91-2A", ""},
                  {"PC-2", "00-01-06-98-91-2B", "SN0002"},
                  {"PC-3", "00-01-06-98-91-2C", ""}};

// Replaces a field's text as typing would, through the field's validator.
void type(QWidget* dialog, const char* field, const QString& text)
{
    auto* edit = dialog->findChild<QLineEdit*>(field);
    // insert() replaces the selected text; without the selection the new text would be added to
    // what the field already holds. setText() would not do here, because it does not ask the
    // validator.
    edit->selectAll();
    edit->insert(text);
}

// Answers every file chooser while it lives and remembers what was asked.
class ChooserAnswer
{
public:
    // Installs a handler that gives the same path for every request; an empty path plays the part
    // of a cancelled chooser. The handler keeps a pointer to this object, and there is one handler
    // for the whole program, so only one ChooserAnswer should live at a time.
    explicit ChooserAnswer(const QString& path)
    {
        FileChooser::setHandler([this, path](const FileChooser::Request& request) {
            m_requests << request;
            return path;
        });
    }
    // Removes the handler before m_requests is destroyed; a later chooser would otherwise write
    // into a dead object.
    ~ChooserAnswer() { FileChooser::setHandler({}); }
    const QList<FileChooser::Request>& requests() const { return m_requests; }

private:
    QList<FileChooser::Request> m_requests;
};

// Creates the file or empties an existing one, then writes the content. A failing QVERIFY marks
// the test as failed but returns from this helper only, so the calling test runs on.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Wraps the elements in a list document. They are inserted as they stand, so a caller has to write
// special characters already escaped, as the "escaped texts" case does.
QByteArray listFileOf(const QStringList& elements)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<computers>\n" +
           elements.join('\n').toUtf8() + "\n</computers>\n";
}

} // namespace

// Qt Test finds the tests through the private slots. A slot ending in _data supplies the rows for
// the test of the same name, and that test runs once for each row, with init() before and
// cleanup() after.
class TestComputerListDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opensWithTheStoredList_data();
    void opensWithTheStoredList();
    void reportStyleList();
    void deleteAndEditFollowTheSelection();
    void deleteChoosesTheNextRow_data();
    void deleteChoosesTheNextRow();
    void addAppendsAndSelects();
    void addCancelledChangesNothing();
    void addRefusesAListedName();
    void editKeepsPositionAndName();
    void answersTheNameQuery_data();
    void answersTheNameQuery();
    void import_data();
    void import();
    void importCancelled();
    void unreadableCellsAreMarked();
    void removingTheDefaultClearsIt_data();
    void removingTheDefaultClearsIt();
    void exportWritesEveryRow_data();
    void exportWritesEveryRow();
    void exportFailureIsReported_data();
    void exportFailureIsReported();
    void closingWritesNothing_data();
    void closingWritesNothing();
    void okRewritesTheStore();
    void optionsGoWithTheirRows();
    void okStoreFailureKeepsTheEditorOpen_data();
    void okStoreFailureKeepsTheEditorOpen();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void listKeysMoveTheSelection_data();
    void listKeysMoveTheSelection();

private:
    // Records the text and icon of messages raised during a test, so that a test can also require
    // that there were none.
    std::unique_ptr<MessageRecorder> m_messages;
    // Holds the list files that are imported and exported. The store's own file belongs to
    // TempStore.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each data row too, so a message recorded for one row is not counted in the next.
void TestComputerListDialog::init()
{
    m_messages = std::make_unique<MessageRecorder>();
    m_dir = std::make_unique<QTemporaryDir>();
}

// Runs after failed tests as well. The window check comes last, so the recorder and the folder are
// released whatever it finds.
void TestComputerListDialog::cleanup()
{
    m_messages.reset();
    m_dir.reset();
    ORBECK_VERIFY_NO_WINDOW_LEFT();
}

void TestComputerListDialog::opensWithTheStoredList_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Rows>("rows");
    QTest::newRow("empty") << QByteArray() << Rows();
    QTest::newRow("three") << storeOf(kThree) << kThree;
    // "Bare" has no commas and yields no row. Both entries named A stay, because loading does not
    // drop duplicates; only an import and the entry dialog guard against them.
    QTest::newRow("unaccepted skipped, duplicates kept")
        << storeText({"A,M1,", "Bare", "A,M2,S"}) << Rows{{"A", "M1", ""}, {"A", "M2", "S"}};
}

void TestComputerListDialog::opensWithTheStoredList()
{
    QFETCH(QByteArray, file);
    QFETCH(Rows, rows);
    TempStore temp(file);
    CComputerListDialog dialog(temp.store());
    QCOMPARE(rowsOf(dialog), rows);
    const bool hasRows = !rows.isEmpty();
    // The first row is selected from the start, which is what makes Delete and Edit usable at
    // once. An empty list has no selection, so both start disabled.
    QCOMPARE(selectedRowsOf(dialog), hasRows ? QList<int>{0} : QList<int>{});
    QCOMPARE(buttonOf(dialog, "deleteButton")->isEnabled(), hasRows);
    QCOMPARE(buttonOf(dialog, "editButton")->isEnabled(), hasRows);
    // These five do not depend on the rows: an empty list can still be filled, imported into,
    // exported and saved.
    for (const char* name :
         {"okButton", "cancelButton", "addButton", "importButton", "exportButton"})
        QVERIFY2(buttonOf(dialog, name)->isEnabled(), name);
}

void TestComputerListDialog::reportStyleList()
{
    TempStore temp(storeOf(kThree));
    CComputerListDialog dialog(temp.store());
    dialog.show();
    // The widths and positions below are final only after the window has been laid out, so the
    // test waits until it is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), "编辑电脑列表");

    QTableWidget* list = listOf(dialog);
    QCOMPARE(list->columnCount(), 3);
    QCOMPARE(list->horizontalHeaderItem(0)->text(), "名称");
    QCOMPARE(list->horizontalHeaderItem(1)->text(), "被控电脑网卡地址");
    QCOMPARE(list->horizontalHeaderItem(2)->text(), "开机盒序列号（SN）");
    QCOMPARE(list->columnWidth(0), 80);
    QCOMPARE(list->columnWidth(1), 140);
    // The last column takes what the two fixed ones leave: 80 + 140 = 220, subtracted from the
    // width of the visible area.
    QCOMPARE(list->columnWidth(2), list->viewport()->width() - 220);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(list->showGrid());
    // With sorting off and the header not clickable, the row order is the user's own. That order
    // is also the one written to the store.
    QVERIFY(!list->isSortingEnabled());
    QVERIFY(!list->horizontalHeader()->sectionsClickable());
    // Cells cannot be edited in place; a change has to go through the entry dialog, which checks
    // it.
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The list on the left, the buttons in a column on its right, no text cut off.
    for (const char* name : {"okButton", "cancelButton", "addButton", "editButton", "deleteButton",
                             "importButton", "exportButton"}) {
        QPushButton* button = buttonOf(dialog, name);
        QVERIFY2(button->x() >= list->geometry().right(), name);
        QVERIFY2(button->width() >= button->sizeHint().width(), name);
    }
    // The third heading is the longest and its column has no fixed width, so the test makes sure
    // that it still fits.
    QVERIFY(list->horizontalHeader()->sectionSizeHint(2) <= list->columnWidth(2));
    QCOMPARE(dialog.focusWidget(), list);
}

void TestComputerListDialog::deleteAndEditFollowTheSelection()
{
    TempStore temp(storeOf(kThree));
    CComputerListDialog dialog(temp.store());
    QTableWidget* list = listOf(dialog);
    // Opening selected row 0, so the selection has to be cleared to see the buttons go off;
    // selecting row 2 must then turn them on again.
    list->clearSelection();
    QVERIFY(!buttonOf(dialog, "deleteButton")->isEnabled());
    QVERIFY(!buttonOf(dialog, "editButton")->isEnabled());
    list->selectRow(2);
    QVERIFY(buttonOf(dialog, "deleteButton")->isEnabled());
    QVERIFY(buttonOf(dialog, "editButton")->isEnabled());

    // Without a selection, Delete and Edit do nothing (the entry dialog would fail the test).
    list->clearSelection();
    bool opened = false;
    // If Edit did open the entry dialog, this callback would note it and close the dialog, so the
    // test would fail instead of waiting for input.
    QPointer<QTimer> watch = whenShown<CAddComputerDialog>([&opened](CAddComputerDialog* entry) {
        opened = true;
        entry->reject();
    });
    // The slots are called directly because both buttons are disabled now: a click would never
    // reach the slots and would prove nothing about them.
    dialog.onDelete();
    dialog.onEdit();
    // Stops the wait, since no entry dialog should come. The QPointer is null if the timer is
    // already gone, and deleting null does nothing.
    delete watch;
    QVERIFY(!opened);
    QCOMPARE(rowsOf(dialog), kThree);
}

// After deleting row d the selection goes to the row that moved up into d, or to the new last row
// if there is none. Deleting 2 of three rows selects 1, deleting 1 selects 1 again, and deleting 0
// selects 0. In this table -1 means that no row is left to select.
void TestComputerListDialog::deleteChoosesTheNextRow_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("selected");
    QTest::newRow("last") << kThree << 2 << QStringList{"PC-1", "PC-2"} << 1;
    QTest::newRow("first") << kThree << 0 << QStringList{"PC-2", "PC-3"} << 0;
    QTest::newRow("middle") << kThree << 1 << QStringList{"PC-1", "PC-3"} << 1;
    QTest::newRow("only") << kThree.mid(0, 1) << 0 << QStringList() << -1;
}

void TestComputerListDialog::deleteChoosesTheNextRow()
{
    QFETCH(Rows, rows);
    QFETCH(int, deleted);
    QFETCH(QStringList, names);
    QFETCH(int, selected);
    TempStore temp(storeOf(rows));
    CComputerListDialog dialog(temp.store());
    dialog.show();
    listOf(dialog)->selectRow(deleted);
    // Puts the focus on the button first, so the check below shows that deleting moves it to the
    // list and not that it was there all along.
    buttonOf(dialog, "deleteButton")->setFocus();
    buttonOf(dialog, "deleteButton")->click();

    QStringList remaining;
    for (const QStringList& row : rowsOf(dialog))
        remaining << row[0];
    QCOMPARE(remaining, names);
    // The -1 of the data table is turned into an empty selection here, since a real selection
    // never holds that number.
    QCOMPARE(selectedRowsOf(dialog), selected < 0 ? QList<int>{} : QList<int>{selected});
    QCOMPARE(buttonOf(dialog, "deleteButton")->isEnabled(), selected >= 0);
    QCOMPARE(buttonOf(dialog, "editButton")->isEnabled(), selected >= 0);
    if (selected >= 0)
        QCOMPARE(dialog.focusWidget(), listOf(dialog));

    // A further Delete on the empty list does nothing.
    if (selected < 0) {
        dialog.onDelete();
        QVERIFY(rowsOf(dialog).isEmpty());
    }
}

void TestComputerListDialog::addAppendsAndSelects()
{
    TempStore temp(storeOf(kThree));
    CComputerListDialog dialog(temp.store());
    dialog.show();
    // Registered before the click, because the click returns only after the entry dialog has
    // closed. The callback plays the user: it fills the fields and presses the entry dialog's own
    // OK.
    whenShown<CAddComputerDialog>([](CAddComputerDialog* entry) {
        type(entry, "nameLineEdit", "客厅电脑");
        type(entry, "macLineEdit", "000106abcdef");
        type(entry, "snLineEdit", "ab12cd");
        buttonOf(*entry, "okButton")->click();
    });
    buttonOf(dialog, "addButton")->setFocus();
    buttonOf(dialog, "addButton")->click();

    Rows expected = kThree;
    // The row shows the texts in the list's form, not as typed: "000106abcdef" gains its dashes
    // and capitals, and "ab12cd" becomes "AB12CD".
    expected << QStringList{"客厅电脑", "00-01-06-AB-CD-EF", "AB12CD"};
    QCOMPARE(rowsOf(dialog), expected);
    // Three rows were there, so the new one has index 3, and it is selected in place of row 0.
    QCOMPARE(selectedRowsOf(dialog), QList<int>{3});
    QCOMPARE(dialog.focusWidget(), listOf(dialog));
    QVERIFY(m_messages->messages().isEmpty());
}

void TestComputerListDialog::addCancelledChangesNothing()
{
    TempStore temp(storeOf(kThree));
    CComputerListDialog dialog(temp.store());
    dialog.show();
    // Row 1 is selected rather than row 0, so that a selection reset to the first row would be
    // noticed.
    listOf(dialog)->selectRow(1);
    whenShown<CAddComputerDialog>([](CAddComputerDialog* entry) {
        type(entry, "nameLineEdit", "PC-9");
        type(entry, "macLineEdit", "00-01-06-98-91-2F");
        buttonOf(*entry, "cancelButton")->click();
    });
    buttonOf(dialog, "addButton")->click();
    QCOMPARE(rowsOf(dialog), kThree);
    QCOMPARE(selectedRowsOf(dialog), QList<int>{1});
}

// The entry dialog asks the editor whether a name is listed; the editor's answer stops a duplicate.
void TestComputerListDialog::addRefusesAListedName()
{
    TempStore temp(storeOf(kThree));
    CComputerListDialog dialog(temp.store());
    dialog.show();
    bool stillOpen = false;
    whenShown<CAddComputerDialog>([&stillOpen](CAddComputerDialog* entry) {
        type(entry, "nameLineEdit", "PC-2");
        type(entry, "macLineEdit", "00-01-06-98-91-2F");
        buttonOf(*entry, "okButton")->click();
        // Still visible after OK means that the name was refused. The callback then goes on in the
        // same dialog with "pc-2", which is accepted because names are compared with their case.
        stillOpen = entry->isVisible();
        type(entry, "nameLineEdit", "pc-2");
        buttonOf(*entry, "okButton")->click();
    });
    buttonOf(dialog, "addButton")->click();
    QVERIFY(stillOpen);
    // Exactly one message is expected for two presses of OK: the first press raised it and the
    // second raised none.
    QCOMPARE(m_messages->messages(),
             (QList<MessageRecorder::Message>{
                 {loadString(StringId::IDS_DUPLICATE_NAME), MessageIcon::Error}}));
    QCOMPARE(rowsOf(dialog).size(), 4);
    QCOMPARE(rowsOf(dialog).last(), (QStringList{"pc-2", "00-01-06-98-91-2F", ""}));
}

void TestComputerListDialog::editKeepsPositionAndName()
{
    TempStore temp(storeOf(kThree));
    CComputerListDialog dialog(temp.store());
    dialog.show();
    listOf(dialog)->selectRow(1);
    QStringList shown;
    // Starts as true, and shown starts empty, so the checks below fail if the callback never runs.
    bool nameEnabled = true;
    whenShown<CAddComputerDialog>([&](CAddComputerDialog* entry) {
        for (const char* field : {"nameLineEdit", "macLineEdit", "snLineEdit"})
            shown << entry->findChild<QLineEdit*>(field)->text();
        nameEnabled = entry->findChild<QLineEdit*>("nameLineEdit")->isEnabled();
        type(entry, "macLineEdit", "0A0B0C0D0E0F");
        entry->findChild<QLineEdit*>("snLineEdit")->clear();
        buttonOf(*entry, "okButton")->click();
    });
    buttonOf(dialog, "editButton")->setFocus();
    buttonOf(dialog, "editButton")->click();

    // The entry dialog must open with the texts of the selected row, in the order name, MAC, SN.
    QCOMPARE(shown, kThree[1]);
    QVERIFY(!nameEnabled);
    Rows expected = kThree;
    // Only the MAC and the SN change. The row keeps index 1 and its name, whose field is disabled
    // during an edit.
    expected[1] = QStringList{"PC-2", "0A-0B-0C-0D-0E-0F", ""};
    QCOMPARE(rowsOf(dialog), expected);
    QCOMPARE(selectedRowsOf(dialog), QList<int>{1});
    QCOMPARE(dialog.focusWidget(), listOf(dialog));
    // The name query is for add mode only: the unchanged name would find its own row.
    QVERIFY(m_messages->messages().isEmpty());
}

// A name counts as listed only if the whole text matches: another case, a mere prefix or a
// trailing space makes it a different name.
void TestComputerListDialog::answersTheNameQuery_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("listed") << "PC-2" << true;
    QTest::newRow("other case") << "pc-2" << false;
    QTest::newRow("prefix") << "PC-" << false;
    QTest::newRow("trailing space") << "PC-2 " << false;
    QTest::newRow("empty") << "" << false;
}

// Checks the answer twice: by asking the editor directly, and by its effect when the entry dialog
// asks during an add.
void TestComputerListDialog::answersTheNameQuery()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    TempStore temp(storeOf(kThree));
    CComputerListDialog dialog(temp.store());
    QCOMPARE(dialog.computerNameExists(name), exists);
    // The entry dialog cannot ask about an empty name: its OK needs one.
    if (name.isEmpty())
        return;
    dialog.show();
    // The entry dialog in add mode asks the editor, which keeps a listed name out.
    bool refused = false;
    whenShown<CAddComputerDialog>([&refused, &name](CAddComputerDialog* entry) {
        type(entry, "nameLineEdit", name);
        type(entry, "macLineEdit", "00-01-06-98-91-2F");
        buttonOf(*entry, "okButton")->click();
        refused = entry->isVisible();
        // A refused entry dialog stays open, and the click on Add would not return until it is
        // closed. An accepted one has closed itself already.
        if (refused)
            entry->reject();
    });
    buttonOf(dialog, "addButton")->click();
    QCOMPARE(refused, exists);
    // A refused name leaves the three rows; an accepted one, such as "PC-2 " with its trailing
    // space, makes a fourth.
    QCOMPARE(rowsOf(dialog).size(), exists ? 3 : 4);
}

// Each case gives the rows listed before, the file to import and the rows expected afterwards. The
// number is how many of the imported entries have a MAC or SN that cannot be read.
void TestComputerListDialog::import_data()
{
    QTest::addColumn<Rows>("listed");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<int>("unreadable");

    const Rows two{{"A", "00-00-00-00-00-0A", ""}, {"B", "00-00-00-00-00-0B", "SN000B"}};
    QTest::newRow("into an empty list")
        << Rows()
        << listFileOf({R"(<computer name="A" mac="00-00-00-00-00-0A" sn=""/>)",
                       R"(<computer name="B" mac="00-00-00-00-00-0B" sn="SN000B"/>)"})
        << two << 0;
    // Only the name decides whether an entry is already there. The file's other MACs for A and B
    // are ignored, and the listed values stay.
    QTest::newRow("all listed already")
        << two
        << listFileOf({R"(<computer name="B" mac="11-11-11-11-11-11" sn=""/>)",
                       R"(<computer name="A" mac="22-22-22-22-22-22" sn=""/>)"})
        << two << 0;
    // A is already listed and drops out; D and C follow the listed rows in the order of the file,
    // not sorted by name.
    QTest::newRow("appended in document order")
        << two
        << listFileOf({R"(<computer name="D" mac="00-00-00-00-00-0D" sn=""/>)",
                       R"(<computer name="A" mac="22-22-22-22-22-22" sn=""/>)",
                       R"(<computer name="C" mac="00-00-00-00-00-0C" sn="SN000C"/>)"})
        << two + Rows{{"D", "00-00-00-00-00-0D", ""}, {"C", "00-00-00-00-00-0C", "SN000C"}} << 0;
    QTest::newRow("a name twice: the first wins")
        << Rows()
        << listFileOf({R"(<computer name="X" mac="00-00-00-00-00-01" sn="FIRST1"/>)",
                       R"(<computer name="X" mac="00-00-00-00-00-02" sn="SECOND"/>)"})
        << Rows{{"X", "00-00-00-00-00-01", "FIRST1"}} << 0;
    QTest::newRow("empty name skipped")
        << Rows()
        << listFileOf({R"(<computer name="" mac="00-00-00-00-00-01" sn=""/>)",
                       R"(<computer name="Y" mac="00-00-00-00-00-02" sn=""/>)"})
        << Rows{{"Y", "00-00-00-00-00-02", ""}} << 0;
    QTest::newRow("names differing in case are different")
        << Rows{{"PC1", "00-00-00-00-00-01", ""}}
        << listFileOf({R"(<computer name="pc1" mac="00-00-00-00-00-02" sn=""/>)"})
        << Rows{{"PC1", "00-00-00-00-00-01", ""}, {"pc1", "00-00-00-00-00-02", ""}} << 0;
    // A stored entry is one line with commas between its fields, so a comma inside a name, MAC or
    // SN could not be read back. Such entries are left out, as is one with an empty MAC, and only
    // "OK" remains.
    QTest::newRow("commas and empty MAC skipped")
        << Rows()
        << listFileOf({R"(<computer name="a,b" mac="00-00-00-00-00-01" sn=""/>)",
                       R"(<computer name="M" mac="00-00-00,00-00-02" sn=""/>)",
                       R"(<computer name="S" mac="00-00-00-00-00-03" sn="AB,CDE"/>)",
                       R"(<computer name="E" mac="" sn=""/>)",
                       R"(<computer name="OK" mac="00-00-00-00-00-04" sn=""/>)"})
        << Rows{{"OK", "00-00-00-00-00-04", ""}} << 0;
    // A name is taken only once its entry has been added. The first Z has no MAC and is skipped,
    // so the second Z is not a duplicate.
    QTest::newRow("a skipped entry leaves its name free")
        << Rows()
        << listFileOf({R"(<computer name="Z" mac="" sn=""/>)",
                       R"(<computer name="Z" mac="00-00-00-00-00-05" sn=""/>)"})
        << Rows{{"Z", "00-00-00-00-00-05", ""}} << 0;
    // A missing sn attribute is not the same as an empty one: the first element is skipped, while
    // the second with sn="" is imported.
    QTest::newRow("incomplete element skipped")
        << Rows()
        << listFileOf({R"(<computer name="NoSN" mac="00-00-00-00-00-01"/>)",
                       R"(<computer name="W" mac="00-00-00-00-00-06" sn=""/>)"})
        << Rows{{"W", "00-00-00-00-00-06", ""}} << 0;
    // P and Q have readable MACs, which are rewritten with dashes and capitals. Q's SN and R's MAC
    // of seven bytes cannot be read, so they stay letter for letter, and these two entries give
    // the count of 2.
    QTest::newRow("readable MACs in the list's form, other MACs and SNs kept and counted")
        << Rows()
        << listFileOf({R"(<computer name="P" mac="000106abcdef" sn=""/>)",
                       R"(<computer name="Q" mac="00:01:06:98:91:2a" sn="a long serial"/>)",
                       R"(<computer name="R" mac="00-01-06-98-91-2a-3b" sn="ABC123"/>)"})
        << Rows{{"P", "00-01-06-AB-CD-EF", ""},
                {"Q", "00-01-06-98-91-2A", "a long serial"},
                {"R", "00-01-06-98-91-2a-3b", "ABC123"}}
        << 2;
    // The entities must arrive in the table as plain characters. The entry is kept with its
    // unreadable MAC "M" and counts once.
    QTest::newRow("escaped texts")
        << Rows() << listFileOf({R"(<computer name="&lt;客厅&amp;&quot;" mac="M" sn="S"/>)"})
        << Rows{{"<客厅&\"", "M", "S"}} << 1;
    // Text that is not a list adds nothing and raises no message, but the selection still moves to
    // the first row, as after a successful import.
    QTest::newRow("not a list file") << two << QByteArray("not XML at all") << two << 0;
}

void TestComputerListDialog::import()
{
    QFETCH(Rows, listed);
    QFETCH(QByteArray, file);
    QFETCH(Rows, rows);
    QFETCH(int, unreadable);
    const QString path = m_dir->filePath("computers.xml");
    writeFile(path, file);
    TempStore temp(storeOf(listed));
    // A copy of the file before the import, compared at the end to show that importing changes
    // only the rows in the dialog.
    const QByteArray before = temp.fileContent();
    CComputerListDialog dialog(temp.store());
    dialog.show();
    // Selects the last row, so that with two listed rows the move to row 0 after the import can be
    // seen.
    if (!listed.isEmpty())
        listOf(dialog)->selectRow(int(listed.size()) - 1);

    ChooserAnswer chooser(path);
    buttonOf(dialog, "importButton")->click();

    QCOMPARE(rowsOf(dialog), rows);
    QCOMPARE(selectedRowsOf(dialog), rows.isEmpty() ? QList<int>{} : QList<int>{0});
    // Quiet, unless some imported entry needs the user's hand.
    QList<MessageRecorder::Message> messages;
    // The message names the number of added rows first and the unreadable ones second. For P, Q
    // and R these are 3 - 0 = 3 and 2.
    if (unreadable > 0)
        messages.append({loadString(StringId::IDS_IMPORT_UNREADABLE)
                             .arg(rows.size() - listed.size())
                             .arg(unreadable),
                         MessageIcon::Exclamation});
    QCOMPARE(m_messages->messages(), messages);
    QCOMPARE(chooser.requests().size(), 1);
    const FileChooser::Request& request = chooser.requests().first();
    QCOMPARE(request.mode, FileChooser::Mode::Open);
    QCOMPARE(request.nameFilters, (QStringList{"电脑列表文件 (*.xml)", "所有文件 (*.*)"}));
    QCOMPARE(request.defaultSuffix, "xml");
    // Nothing reaches the store before OK.
    QCOMPARE(temp.fileContent(), before);
}

void TestComputerListDialog::importCancelled()
{
    TempStore temp(storeOf(kThree));
    CComputerListDialog dialog(temp.store());
    listOf(dialog)->selectRow(2);
    // The empty path means that the user cancelled. The editor must have asked once, and unlike a
    // finished import it leaves the selection on row 2.
    ChooserAnswer chooser(QString{});
    dialog.onImport();
    QCOMPARE(chooser.requests().size(), 1);
    QCOMPARE(rowsOf(dialog), kThree);
    QCOMPARE(selectedRowsOf(dialog), QList<int>{2});
}

void TestComputerListDialog::unreadableCellsAreMarked()
{
    // The first row is readable throughout, the second has a MAC of seven bytes, and the third has
    // a bad SN beside a MAC written with colons.
    TempStore temp(storeText({"Good,00-01-06-98-91-2A,ABC123", "BadMAC,00-01-06-98-91-2A-3B,",
                              "BadSN,00:01:06:98:91:2c,LONG SERIAL"}));
    CComputerListDialog dialog(temp.store());
    QTableWidget* list = listOf(dialog);
    // The tool tip tells why; a sign shows that there is something to read.
    const auto mark = [&](int row, int column) {
        const QTableWidgetItem* item = list->item(row, column);
        if (!item)
            return QString("no cell");
        const bool sign = !item->icon().isNull();
        // The sign and the tool tip must come together. A mismatch or a missing cell returns a
        // text that equals none of the expected ones, so a single comparison of the tip checks
        // both.
        if (sign != !item->toolTip().isEmpty())
            return QString("sign and tip disagree");
        return item->toolTip();
    };
    const QString badMAC = loadString(StringId::IDS_UNREADABLE_MAC);
    const QString badSN = loadString(StringId::IDS_UNREADABLE_SN);
    QCOMPARE(mark(0, 1), QString());
    QCOMPARE(mark(0, 2), QString());
    QCOMPARE(mark(1, 1), badMAC);
    QCOMPARE(mark(1, 2), QString());
    // A colon MAC reads as it is; only the SN is wrong.
    QCOMPARE(mark(2, 1), QString());
    QCOMPARE(mark(2, 2), badSN);

    // Mended through the entry dialog's road, the row loses its mark; broken again, it gets it.
    dialog.setComputerItem(1, "BadMAC", "00-01-06-98-91-2B", "");
    QCOMPARE(mark(1, 1), QString());
    // The mark follows the new text of a cell: row 0 was readable until its MAC became "zz".
    dialog.setComputerItem(0, "Good", "zz", "ABC123");
    QCOMPARE(mark(0, 1), badMAC);
}

void TestComputerListDialog::removingTheDefaultClearsIt_data()
{
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QString>("defaultAfter");
    // Row 1 of kThree is PC-2, the stored default, so deleting it must clear the default. Deleting
    // row 0 must leave the default alone.
    QTest::newRow("the default") << 1 << "";
    QTest::newRow("another") << 0 << "PC-2";
}

void TestComputerListDialog::removingTheDefaultClearsIt()
{
    QFETCH(int, deleted);
    QFETCH(QString, defaultAfter);
    TempStore temp(storeOf(kThree) + "ComputerDefault=PC-2\n");
    {
        CComputerListDialog dialog(temp.store());
        listOf(dialog)->selectRow(deleted);
        dialog.onDelete();
        // The click is queued and runs when exec() starts its event loop. Clicking before exec()
        // would come too early to close it.
        QTimer::singleShot(0, &dialog, [&] { buttonOf(dialog, "okButton")->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }
    // The dialog is gone by now, and the result is read from a newly opened store instead of the
    // one the dialog worked on.
    auto store = temp.reopen();
    QCOMPARE(store->getProfileString(kComputerListSection, kComputerDefaultEntry), defaultAfter);
}

void TestComputerListDialog::exportWritesEveryRow_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::newRow("empty list") << Rows();
    QTest::newRow("three") << kThree;
    // Markup characters, both kinds of quotes and spaces around the SN must survive the trip
    // through the file unchanged.
    QTest::newRow("texts to escape") << Rows{{"<客厅&\"电脑'>", "M;1", " S "}};
}

void TestComputerListDialog::exportWritesEveryRow()
{
    QFETCH(Rows, rows);
    TempStore temp(storeOf(rows));
    CComputerListDialog dialog(temp.store());
    if (!rows.isEmpty())
        listOf(dialog)->selectRow(int(rows.size()) - 1);
    const QString path = m_dir->filePath("exported.xml");
    // The path already exists, so the export also has to replace old content; reading back exactly
    // the rows shows that it did.
    writeFile(path, "an older file, replaced once the chooser has confirmed it");

    ChooserAnswer chooser(path);
    buttonOf(dialog, "exportButton")->click();
    QCOMPARE(chooser.requests().size(), 1);
    QCOMPARE(chooser.requests().first().mode, FileChooser::Mode::Save);
    QCOMPARE(chooser.requests().first().nameFilters,
             (QStringList{"电脑列表文件 (*.xml)", "所有文件 (*.*)"}));
    QCOMPARE(chooser.requests().first().defaultSuffix, "xml");
    QVERIFY(m_messages->messages().isEmpty());

    // Reads the file back with readListFile, so the test checks what the file means and not how it
    // is laid out.
    const std::optional<ComputerList> file = readListFile(path);
    // No value would mean that the file is not a list. For the empty table the export must still
    // give a list, one without entries.
    QVERIFY(file);
    Rows exported;
    for (const ComputerEntry& entry : *file)
        exported << QStringList{entry.name, entry.mac, entry.sn};
    QCOMPARE(exported, rows);
    QCOMPARE(rowsOf(dialog), rows);
    QCOMPARE(selectedRowsOf(dialog),
             rows.isEmpty() ? QList<int>{} : QList<int>{int(rows.size()) - 1});
}

// Neither path can be opened for writing: the first lies in a folder that does not exist, and the
// second is itself a folder.
void TestComputerListDialog::exportFailureIsReported_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("missing folder") << "missing/exported.xml";
    QTest::newRow("a folder") << "folder.xml";
}

void TestComputerListDialog::exportFailureIsReported()
{
    QFETCH(QString, where);
    QVERIFY(QDir(m_dir->path()).mkdir("folder.xml"));
    const QString path = m_dir->filePath(where);
    TempStore temp(storeOf(kThree));
    CComputerListDialog dialog(temp.store());
    ChooserAnswer chooser(path);
    dialog.onExport();
    // The message shows the full path with the separators of the platform, so the expected text
    // converts it in the same way.
    QCOMPARE(m_messages->messages(),
             (QList<MessageRecorder::Message>{
                 {"电脑列表导出失败！\r\n\r\n无法写入文件：\r\n" + QDir::toNativeSeparators(path),
                  MessageIcon::Error}}));
    QCOMPARE(rowsOf(dialog), kThree);
}

void TestComputerListDialog::closingWritesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close box") << "close";
}

void TestComputerListDialog::closingWritesNothing()
{
    QFETCH(QString, how);
    TempStore temp(storeOf(kThree) + "ComputerDefault=PC-2\n");
    const QByteArray before = temp.fileContent();
    const QString path = m_dir->filePath("computers.xml");
    writeFile(path, listFileOf({R"(<computer name="N" mac="00-00-00-00-00-0E" sn=""/>)"}));

    CComputerListDialog dialog(temp.store());
    // Runs inside exec() and leaves all three kinds of change pending: the import adds N, the
    // deletion takes PC-1, and PC-2, now in row 0, gets another MAC. Only then is the dialog
    // closed in one of the three ways.
    QTimer::singleShot(0, &dialog, [&] {
        ChooserAnswer chooser(path);
        dialog.onImport();
        listOf(dialog)->selectRow(0);
        dialog.onDelete();
        dialog.setComputerItem(0, "PC-2", "FF-FF-FF-FF-FF-FF", "");
        if (how == "cancel")
            buttonOf(dialog, "cancelButton")->click();
        else if (how == "esc")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    // Both the file and the store object that the dialog was given must be unchanged; a value left
    // in the store could be saved later by some other write.
    QCOMPARE(temp.fileContent(), before);
    QCOMPARE(readComputerList(temp.store()), entriesOf(kThree));
}

void TestComputerListDialog::okRewritesTheStore()
{
    // A hand-edited list: an incomplete entry and a gap, which a rewrite leaves out.
    TempStore temp(storeText({"PC-1,00-01-06-98-91-2A,", "Bare", "", "PC-3,00-01-06-98-91-2C,"},
                             "ComputerDefault=PC-3\n"));
    {
        CComputerListDialog dialog(temp.store());
        QTimer::singleShot(0, &dialog, [&] { buttonOf(dialog, "okButton")->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }
    auto store = temp.reopen();
    // Of the four stored values only PC-1 and PC-3 make rows. The rewrite numbers them without a
    // gap, so PC-3 moves from the fourth place to "Computer2". The -1 would show that the count is
    // missing.
    QCOMPARE(store->getProfileInt(kComputerListSection, kComputerCountEntry, -1), 2);
    QCOMPARE(store->getProfileString(kComputerListSection, "Computer2"), "PC-3,00-01-06-98-91-2C,");
    QCOMPARE(store->getProfileString(kComputerListSection, kComputerDefaultEntry), "PC-3");

    // Changes reach the store in row order.
    {
        CComputerListDialog dialog(temp.store());
        listOf(dialog)->selectRow(0);
        dialog.onDelete();
        // Row -1 appends. PC-1 has just been deleted, so PC-3 is row 0 and the new computer
        // follows it, which is the order expected in the store.
        dialog.setComputerItem(-1, "新电脑", "00-0A-0B-0C-0D-0E", "SN0001");
        QTimer::singleShot(0, &dialog, [&] { buttonOf(dialog, "okButton")->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }
    QCOMPARE(readComputerList(*temp.reopen()),
             (ComputerList{{"PC-3", "00-01-06-98-91-2C", ""},
                           {"新电脑", "00-0A-0B-0C-0D-0E", "SN0001"}}));
    QVERIFY(m_messages->messages().isEmpty());
}

// The editor's rows carry their computers' delivery options: an edit shows and changes them, a
// deleted row takes them along, and OK writes them beside the list.
void TestComputerListDialog::optionsGoWithTheirRows()
{
    // The options stand in a section of their own, with one line per computer name. PC-1 and PC-2
    // have a line and PC-3 has none.
    TempStore temp(storeOf(kThree) +
                   "[ComputerOptions]\nPC-1=10.0.0.255,,\nPC-2=nas.lan,7,1.2.3.4\n");
    QStringList shown;
    {
        CComputerListDialog dialog(temp.store());
        dialog.show();
        listOf(dialog)->selectRow(0);
        dialog.onDelete();
        // With PC-1 deleted, PC-2 is now row 0. The edit must show PC-2's options, which proves
        // that they moved up with their row.
        listOf(dialog)->selectRow(0);
        whenShown<CAddComputerDialog>([&](CAddComputerDialog* entry) {
            for (const char* field : {"destinationLineEdit", "portLineEdit", "passwordLineEdit"})
                shown << entry->findChild<QLineEdit*>(field)->text();
            type(entry, "portLineEdit", "40009");
            buttonOf(*entry, "okButton")->click();
        });
        buttonOf(dialog, "editButton")->click();
        QTimer::singleShot(0, &dialog, [&] { buttonOf(dialog, "okButton")->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }
    QCOMPARE(shown, (QStringList{"nas.lan", "7", "1.2.3.4"}));
    const auto store = temp.reopen();
    // PC-1's line went with its row, and PC-3, which has no options, gets no line. Only PC-2 is
    // left.
    QCOMPARE(store->entryNames(kComputerOptionsSection), QStringList{"PC-2"});
    // Only the port was typed anew, from 7 to 40009; the other two values must come through the
    // edit unchanged.
    QCOMPARE(lookupDeliveryOptions(*store, "PC-2"), (DeliveryOptions{"nas.lan", 40009, "1.2.3.4"}));
    QVERIFY(m_messages->messages().isEmpty());
}

void TestComputerListDialog::okStoreFailureKeepsTheEditorOpen_data()
{
    QTest::addColumn<bool>("retry");
    QTest::newRow("then OK once the disk is fixed") << true;
    QTest::newRow("then Cancel") << false;
}

void TestComputerListDialog::okStoreFailureKeepsTheEditorOpen()
{
    QFETCH(bool, retry);
    TempStore temp(storeOf(kThree));
    CComputerListDialog dialog(temp.store());
    dialog.show();
    // Adds a fourth row that is not in the store, so a list saved by mistake can be told from the
    // old one by its size.
    dialog.setComputerItem(-1, "PC-4", "00-01-06-98-91-2D", "");
    // A folder where the file should be: no one, root included, can save over it.
    QVERIFY(QFile::remove(temp.path()));
    QVERIFY(QDir().mkdir(temp.path()));

    // The dialog was opened with show() and not exec(), so the test can press OK, look at the open
    // dialog and press again.
    buttonOf(dialog, "okButton")->click();
    QCOMPARE(m_messages->messages(), (QList<MessageRecorder::Message>{
                                         {"电脑列表保存失败！\r\n\r\n无法写入配置文件：\r\n" +
                                              QDir::toNativeSeparators(temp.store().fileName()),
                                          MessageIcon::Error}}));
    QVERIFY(dialog.isVisible());
    // Rejected is also the result of a dialog that has not been finished, so this shows that the
    // failed save did not accept it.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(rowsOf(dialog), (kThree + Rows{{"PC-4", "00-01-06-98-91-2D", ""}}));

    // Removing the folder frees the path, and from here on saving can succeed.
    QVERIFY(QDir().rmdir(temp.path()));
    // Forgets the failure message, so that the check after the retry sees new messages only.
    m_messages->clear();
    if (retry) {
        buttonOf(dialog, "okButton")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(m_messages->messages().isEmpty());
        QCOMPARE(readComputerList(*temp.reopen()).size(), 4);
    } else {
        buttonOf(dialog, "cancelButton")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The next write to the store, of anything, does not carry the rejected list.
        temp.store().writeProfileString(kComputerListSection, kComputerDefaultEntry, "PC-1");
        // Writing the default makes the store save itself. The failed OK must have taken its
        // values back out of the store, or PC-4 would reach the file here.
        QVERIFY(temp.store().flush());
        QCOMPARE(readComputerList(*temp.reopen()), entriesOf(kThree));
    }
}

// A focused push button answers Enter; elsewhere the default button, OK, does.
void TestComputerListDialog::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("outcome");
    // Key_Return is the main key and Key_Enter the one on the number pad; the list and Cancel are
    // tried with both. Edit and Delete have a row to work on because opening selects the first
    // one.
    QTest::newRow("list, Enter") << "computerList" << int(Qt::Key_Enter) << "accepted";
    QTest::newRow("list, Return") << "computerList" << int(Qt::Key_Return) << "accepted";
    QTest::newRow("OK") << "okButton" << int(Qt::Key_Return) << "accepted";
    QTest::newRow("Cancel, Return") << "cancelButton" << int(Qt::Key_Return) << "rejected";
    QTest::newRow("Cancel, Enter") << "cancelButton" << int(Qt::Key_Enter) << "rejected";
    QTest::newRow("Add") << "addButton" << int(Qt::Key_Return) << "entry dialog";
    QTest::newRow("Edit") << "editButton" << int(Qt::Key_Return) << "entry dialog";
    QTest::newRow("Delete") << "deleteButton" << int(Qt::Key_Return) << "row deleted";
    QTest::newRow("Import") << "importButton" << int(Qt::Key_Return) << "open chooser";
    QTest::newRow("Export") << "exportButton" << int(Qt::Key_Return) << "save chooser";
}

void TestComputerListDialog::enterPressesTheFocusedButton()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, outcome);
    TempStore temp(storeOf(kThree));
    CComputerListDialog dialog(temp.store());
    dialog.show();
    // The application has a focus widget only while one of its windows is active, so the test
    // waits before it sets the focus and checks it.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* target = dialog.findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);

    QString happened;
    // The empty path cancels the chooser that Import or Export opens, so the key press ends
    // without reading or writing a file, and the request stays recorded.
    const ChooserAnswer chooser{QString()};
    QPointer<QTimer> watch = whenShown<CAddComputerDialog>(
        [&happened](CAddComputerDialog* entry) {
            happened = "entry dialog";
            entry->reject();
        },
        500);
    // A dialog opened by the key is answered and closed before this call returns, so the outcome
    // can be read straight away.
    QTest::keyClick(target, Qt::Key(key));
    delete watch;
    // Names the first effect found. The entry dialog notes itself; a hidden editor was closed, and
    // its result tells how; a recorded request tells the chooser by its mode; fewer rows mean a
    // deletion. "nothing" makes a failed comparison easy to read.
    const auto whatHappened = [&]() -> QString {
        if (!happened.isEmpty())
            return happened;
        if (!dialog.isVisible())
            return dialog.result() == QDialog::Accepted ? "accepted" : "rejected";
        if (!chooser.requests().isEmpty())
            return chooser.requests().constFirst().mode == FileChooser::Mode::Open ? "open chooser"
                                                                                   : "save chooser";
        if (rowsOf(dialog).size() < kThree.size())
            return "row deleted";
        return "nothing";
    };
    QCOMPARE(whatHappened(), outcome);
}

// Home, End, Page Up and Page Down move the selection as in every list.
void TestComputerListDialog::listKeysMoveTheSelection_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    QTest::newRow("Home") << 20 << int(Qt::Key_Home) << 0 << 0;
    QTest::newRow("End from the top") << 0 << int(Qt::Key_End) << 39 << 39;
    QTest::newRow("End from the middle") << 20 << int(Qt::Key_End) << 39 << 39;
    // How far a page goes depends on the row height and the window, so a range is allowed. From
    // row 0 it excludes 1, a single step, and 39, the end; Page Up from 39 excludes 38 and 0 for
    // the same reasons.
    QTest::newRow("Page Down") << 0 << int(Qt::Key_PageDown) << 2 << 38;
    QTest::newRow("Page Up") << 39 << int(Qt::Key_PageUp) << 1 << 37;
    QTest::newRow("Page Up at the top") << 0 << int(Qt::Key_PageUp) << 0 << 0;
    QTest::newRow("Page Down at the bottom") << 39 << int(Qt::Key_PageDown) << 39 << 39;
}

void TestComputerListDialog::listKeysMoveTheSelection()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    Rows forty;
    // Forty rows are meant to be more than one page, so that a page key stops before the far end.
    // Only the names differ, as the test looks at row numbers alone.
    for (int i = 0; i < 40; ++i)
        forty << QStringList{QString("PC-%1").arg(i), "00-01-06-98-91-2A", ""};
    TempStore temp(storeOf(forty));
    CComputerListDialog dialog(temp.store());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTableWidget* list = listOf(dialog);
    list->setFocus();
    list->setCurrentCell(start, 1);
    // Making one cell current must select its whole row; otherwise the starting point would not be
    // the one the case asks for.
    QCOMPARE(selectedRowsOf(dialog), QList<int>{start});

    QTest::keyClick(list, Qt::Key(key));
    const int row = list->currentRow();
    QVERIFY2(row >= lowest && row <= highest, qPrintable(QString::number(row)));
    // The current row and the selection must move together, because Delete and Edit follow the
    // selection.
    QCOMPARE(selectedRowsOf(dialog), QList<int>{row});
    dialog.reject();
}

// Makes the main function with the application object that widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestComputerListDialog)
#include "tst_computerlistdialog.moc"
