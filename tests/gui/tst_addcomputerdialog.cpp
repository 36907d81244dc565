/*
 * Drives CAddComputerDialog with key presses and mouse clicks and checks what its fields keep,
 * when OK is enabled, and which input is accepted or refused with which message. A row starts with
 * a fresh message recorder and a ListParent that answers the dialog's name queries and remembers
 * them. open() then builds the dialog, presets its public members, shows it and looks up its child
 * widgets by object name; the field accessors depend on that call. After OK or Cancel the tests
 * read the result code, the members, the recorded messages and the recorded queries. cleanup()
 * takes everything down and checks that no window is left.
 */
#include "core/strings/stringtable.h"
#include "gui/list/addcomputerdialog.h"
#include "messagerecorder.h"
#include "windowsleft.h"

#include <memory>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

/// Stands in for the list editor: answers the name query from its names and counts the queries.
class ListParent : public QWidget
{
public:
    QStringList names;
    QStringList asked;

    // The returned function points back to this object, so the object must outlive the dialog that
    // holds the function. The lookup respects case: with "PC-1" in names, "pc-1" counts as not
    // listed.
    CAddComputerDialog::NameListedCheck nameListed()
    {
        return [this](const QString& name) {
            asked.append(name);
            return names.contains(name);
        };
    }
};

// Types text as key presses; unlike QTest::keyClicks this takes any character, Chinese included.
void type(QWidget* widget, const QString& text)
{
    // Sends one press and release per QChar straight to the widget, whether or not it has the
    // focus. Empty text sends nothing, so an empty table column leaves its field untouched. A
    // character outside the basic plane would arrive as two halves.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QString tooLong(int maximum)
{
    return loadString(StringId::IDS_TEXT_TOO_LONG).arg(maximum);
}

MessageRecorder::Message error(StringId id)
{
    return {loadString(id), MessageIcon::Error};
}

} // namespace

class TestAddComputerDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void addModeStartsEmpty();
    void okEnabledExactlyWithNameAndMAC_data();
    void okEnabledExactlyWithNameAndMAC();
    void macAndSNTurnUpperCase_data();
    void macAndSNTurnUpperCase();
    void upperCaseKeepsCursor();
    void typingStopsAtByteLimit_data();
    void typingStopsAtByteLimit();
    void okAccepts_data();
    void okAccepts();
    void okRefuses_data();
    void okRefuses();
    void editModeSkipsNameQuery();
    void longPresetSNIsReportedUntilShortened();
    void longPresetNameNeverPasses();
    void storedEntrySavesUnchanged_data();
    void storedEntrySavesUnchanged();
    void cancelAndEscapeReject();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void advancedPartOpensOnDemand();
    void advancedOptionsAccepted_data();
    void advancedOptionsAccepted();
    void advancedOptionsRefused_data();
    void advancedOptionsRefused();
    void storedOptionsShowOpen();

private:
    /// Shows a new dialog with the members preset; false when it lacks a field or a button or
    /// never became active.
    [[nodiscard]] bool open(CAddComputerDialog::Mode mode, const QString& name = {},
                            const QString& mac = {}, const QString& sn = {});
    /// A new computer in add mode, with its delivery options typed into the opened 高级 part.
    [[nodiscard]] bool openWithOptions(const QString& destination, const QString& port,
                                       const QString& password);
    // These three return pointers to children that m_dialog owns. open() sets them and cleanup()
    // does not clear them, so they may be used only after open() has succeeded in the same test.
    QLineEdit* nameEdit() const { return m_nameEdit; }
    QLineEdit* macEdit() const { return m_macEdit; }
    QLineEdit* snEdit() const { return m_snEdit; }

    // Members are destroyed in reverse order, so the dialog goes before the parent its name check
    // points to, as in cleanup().
    std::unique_ptr<MessageRecorder> m_recorder;
    std::unique_ptr<ListParent> m_parent;
    std::unique_ptr<CAddComputerDialog> m_dialog;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_macEdit = nullptr;
    QLineEdit* m_snEdit = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

void TestAddComputerDialog::init()
{
    m_recorder = std::make_unique<MessageRecorder>();
    m_parent = std::make_unique<ListParent>();
    m_parent->names = {"PC-1", "办公室"};
}

// Runs after failed tests too. The dialog goes first because its name check points into m_parent,
// and the recorder goes last so that it outlives both. The check for leftover windows makes sense
// only once they are gone.
void TestAddComputerDialog::cleanup()
{
    m_dialog.reset();
    m_parent.reset();
    m_recorder.reset();
    ORBECK_VERIFY_NO_WINDOW_LEFT();
}

// The members are set before show(), which is how presets reach the fields. A second call in one
// test replaces the earlier dialog. Missing children give false here, so the tests can use the
// stored pointers without checking them.
bool TestAddComputerDialog::open(CAddComputerDialog::Mode mode, const QString& name,
                                 const QString& mac, const QString& sn)
{
    m_dialog = std::make_unique<CAddComputerDialog>(mode, m_parent.get(), m_parent->nameListed());
    m_dialog->m_name = name;
    m_dialog->m_mac = mac;
    m_dialog->m_snCode = sn;
    m_nameEdit = m_dialog->findChild<QLineEdit*>("nameLineEdit");
    m_macEdit = m_dialog->findChild<QLineEdit*>("macLineEdit");
    m_snEdit = m_dialog->findChild<QLineEdit*>("snLineEdit");
    m_okButton = m_dialog->findChild<QPushButton*>("okButton");
    m_cancelButton = m_dialog->findChild<QPushButton*>("cancelButton");
    if (!m_nameEdit || !m_macEdit || !m_snEdit || !m_okButton || !m_cancelButton)
        return false;
    m_dialog->show();
    m_dialog->activateWindow();
    // Several tests compare the focus widget, and Qt reports one only while a window of the
    // application is active.
    if (!QTest::qWaitForWindowActive(m_dialog.get()))
        return false;
    QCoreApplication::processEvents();
    return true;
}

// Name and MAC are valid and the SN stays empty, so a refusal on OK can come only from the three
// options.
bool TestAddComputerDialog::openWithOptions(const QString& destination, const QString& port,
                                            const QString& password)
{
    if (!open(CAddComputerDialog::AddMode))
        return false;
    type(nameEdit(), "NAS");
    type(macEdit(), "00-01-06-98-91-2A");
    // The click must come before the lookups below: until the button is first pressed, the
    // advanced part does not exist.
    QTest::mouseClick(m_dialog->findChild<QToolButton*>("advancedButton"), Qt::LeftButton);
    type(m_dialog->findChild<QLineEdit*>("destinationLineEdit"), destination);
    type(m_dialog->findChild<QLineEdit*>("portLineEdit"), port);
    type(m_dialog->findChild<QLineEdit*>("passwordLineEdit"), password);
    return true;
}

void TestAddComputerDialog::addModeStartsEmpty()
{
    QVERIFY(open(CAddComputerDialog::AddMode));
    QCOMPARE(m_dialog->windowTitle(), "添加电脑");
    QStringList labels;
    // Collects the labels at any depth, so an added, missing or reordered label fails the
    // comparison.
    for (const QLabel* label : m_dialog->findChildren<QLabel*>())
        labels.append(label->text());
    QCOMPARE(labels, QStringList({"电脑名称:", "被控电脑网卡地址（如：00-01-06-98-91-2A）",
                                  "开机盒序列号（输入序列号可完成远程开机）"}));
    QCOMPARE(m_okButton->text(), "确认");
    QCOMPARE(m_cancelButton->text(), "取消");
    QVERIFY(m_okButton->isDefault());
    QVERIFY(nameEdit()->isEnabled());
    QCOMPARE(QApplication::focusWidget(), nameEdit());
    QVERIFY(nameEdit()->text().isEmpty() && macEdit()->text().isEmpty() &&
            snEdit()->text().isEmpty());
    QVERIFY(!m_okButton->isEnabled());
    QVERIFY(m_recorder->messages().isEmpty());
}

// OK needs text in both name and MAC and ignores the SN. The form of the MAC plays no part yet: a
// lone "x" is enough to enable the button, and okRefuses() covers what pressing it then checks.
void TestAddComputerDialog::okEnabledExactlyWithNameAndMAC_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("nothing") << ""
                             << ""
                             << "" << false;
    QTest::newRow("name only") << "PC-2"
                               << ""
                               << "" << false;
    QTest::newRow("mac only") << ""
                              << "0"
                              << "" << false;
    QTest::newRow("sn only") << ""
                             << ""
                             << "ABC123" << false;
    QTest::newRow("name and sn") << "PC-2"
                                 << ""
                                 << "ABC123" << false;
    QTest::newRow("name and any mac") << "PC-2"
                                      << "x"
                                      << "" << true;
    QTest::newRow("all three") << "PC-2"
                               << "x"
                               << "1" << true;
}

void TestAddComputerDialog::okEnabledExactlyWithNameAndMAC()
{
    QFETCH(QString, name);
    QFETCH(QString, mac);
    QFETCH(QString, sn);
    QFETCH(bool, enabled);
    QVERIFY(open(CAddComputerDialog::AddMode));
    type(nameEdit(), name);
    type(macEdit(), mac);
    type(snEdit(), sn);
    QCOMPARE(m_okButton->isEnabled(), enabled);
    // Emptying the MAC again disables it.
    macEdit()->clear();
    QVERIFY(!m_okButton->isEnabled());
}

void TestAddComputerDialog::macAndSNTurnUpperCase_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("typed") << "typed";
    QTest::newRow("pasted") << "pasted";
    QTest::newRow("set by the program") << "program";
    QTest::newRow("preset before opening") << "preset";
}

void TestAddComputerDialog::macAndSNTurnUpperCase()
{
    QFETCH(QString, how);
    const QString mac = "000106abcdef";
    const QString sn = "ab12cd";
    if (how == "preset") {
        QVERIFY(open(CAddComputerDialog::EditMode, "pc", mac, sn));
    } else {
        QVERIFY(open(CAddComputerDialog::AddMode));
        type(nameEdit(), "pc");
        for (auto [edit, text] : {std::pair{macEdit(), mac}, std::pair{snEdit(), sn}}) {
            if (how == "typed") {
                type(edit, text);
            } else if (how == "pasted") {
                QApplication::clipboard()->setText(text);
                edit->paste();
            } else {
                // setText() emits textChanged but not textEdited, so upper-casing that listened
                // only to user edits would miss this case.
                edit->setText(text);
            }
        }
    }
    // Only the case has changed at this point. The hyphens are added when OK is pressed, as
    // okAccepts() shows.
    QCOMPARE(macEdit()->text(), "000106ABCDEF");
    QCOMPARE(snEdit()->text(), "AB12CD");
    // The name keeps its case.
    QCOMPARE(nameEdit()->text(), "pc");
}

// Starting from 00|01, typing "a" must give 00A|01 and "b" then 00AB|01, with the cursor at 4. If
// replacing the text by its upper-case form sent the cursor to the end, the "b" would land there
// and give 00A01B.
void TestAddComputerDialog::upperCaseKeepsCursor()
{
    QVERIFY(open(CAddComputerDialog::AddMode));
    type(macEdit(), "0001");
    macEdit()->setCursorPosition(2);
    type(macEdit(), "ab");
    QCOMPARE(macEdit()->text(), "00AB01");
    QCOMPARE(macEdit()->cursorPosition(), 4);
}

// The limits are 6 bytes for the SN, 17 for the MAC and 32 for the name. A Chinese character
// counts as two, so an SN holds three of them and the fourth, which would make 8, is dropped.
void TestAddComputerDialog::typingStopsAtByteLimit_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("sn 6") << "snLineEdit"
                          << "1234567"
                          << "123456";
    QTest::newRow("sn 3 chinese") << "snLineEdit"
                                  << "开机盒序"
                                  << "开机盒";
    QTest::newRow("mac 17") << "macLineEdit"
                            << "00-01-06-98-91-2A-B"
                            << "00-01-06-98-91-2A";
    QTest::newRow("name 32") << "nameLineEdit" << QString(40, u'n') << QString(32, u'n');
    // Fifteen Chinese characters take 30 bytes and "ab" fills the remaining two, so both
    // characters after it are dropped.
    QTest::newRow("name 15 chinese + 2") << "nameLineEdit"
                                         << "一二三四五六七八九十一二三四五ab电c"
                                         << "一二三四五六七八九十一二三四五ab";
    QTest::newRow("name 16 chinese")
        << "nameLineEdit" << QString(17, QChar(0x7535)) << QString(16, QChar(0x7535));
}

// The surplus is dropped in silence while typing; the message about length belongs to presets that
// are too long.
void TestAddComputerDialog::typingStopsAtByteLimit()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QVERIFY(open(CAddComputerDialog::AddMode));
    auto* edit = m_dialog->findChild<QLineEdit*>(fieldName);
    QVERIFY(edit);
    type(edit, typed);
    QCOMPARE(edit->text(), kept);
    QVERIFY(m_recorder->messages().isEmpty());
}

// The last column is the MAC as stored: upper case, in six pairs joined by hyphens, whichever of
// the accepted forms was typed.
void TestAddComputerDialog::okAccepts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<QString>("storedMAC");
    QTest::newRow("hyphenated unchanged") << "PC-2"
                                          << "00-01-06-98-91-2A"
                                          << ""
                                          << "00-01-06-98-91-2A";
    QTest::newRow("twelve digits hyphenated") << "PC-2"
                                              << "00010698912A"
                                              << ""
                                              << "00-01-06-98-91-2A";
    QTest::newRow("typed lower case") << "PC-2"
                                      << "000106abcdef"
                                      << ""
                                      << "00-01-06-AB-CD-EF";
    // Spaces count towards the six bytes and are kept, the one at the end included.
    QTest::newRow("sn with spaces") << "PC-2"
                                    << "00010698912A"
                                    << "A B C "
                                    << "00-01-06-98-91-2A";
    QTest::newRow("other case of a listed name") << "pc-1"
                                                 << "00010698912A"
                                                 << "ABC123"
                                                 << "00-01-06-98-91-2A";
    QTest::newRow("chinese name of 32 bytes") << "一二三四五六七八九十一二三四五ab"
                                              << "00010698912A"
                                              << ""
                                              << "00-01-06-98-91-2A";
    QTest::newRow("colons, as ip link prints") << "PC-2"
                                               << "00:01:06:ab:cd:ef"
                                               << ""
                                               << "00-01-06-AB-CD-EF";
    // Dots are accepted between groups of four digits, but okRefuses_data() has them refused
    // between pairs.
    QTest::newRow("groups of four") << "PC-2"
                                    << "0001.0698.912a"
                                    << ""
                                    << "00-01-06-98-91-2A";
}

// The messages are compared first, so an unexpected refusal shows its text instead of just a wrong
// result code. The field itself must also show the stored form, and a single query must have gone
// out.
void TestAddComputerDialog::okAccepts()
{
    QFETCH(QString, name);
    QFETCH(QString, mac);
    QFETCH(QString, sn);
    QFETCH(QString, storedMAC);
    QVERIFY(open(CAddComputerDialog::AddMode));
    type(nameEdit(), name);
    type(macEdit(), mac);
    type(snEdit(), sn);
    QTest::mouseClick(m_okButton, Qt::LeftButton);
    QCOMPARE(m_recorder->messages(), {});
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->m_name, name);
    QCOMPARE(m_dialog->m_mac, storedMAC);
    QCOMPARE(m_dialog->m_snCode, sn);
    QCOMPARE(macEdit()->text(), storedMAC);
    QCOMPARE(m_parent->asked, QStringList{name});
}

// Each row leads to one message and names the field that gets the focus. The message travels as an
// int, which saves declaring StringId as a metatype.
void TestAddComputerDialog::okRefuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("focus");
    const QString mac = "00-01-06-98-91-2A";
    const auto row = [](const char* tag, const QString& name, const QString& mac, const QString& sn,
                        StringId id, const char* focus) {
        QTest::newRow(tag) << name << mac << sn << int(id) << QString(focus);
    };
    row("listed name", "PC-1", mac, "", StringId::IDS_DUPLICATE_NAME, "nameLineEdit");
    row("listed chinese name", "办公室", mac, "", StringId::IDS_DUPLICATE_NAME, "nameLineEdit");
    // Name, MAC and SN are all wrong here. The name is checked first and ends the checks, so a
    // single message appears.
    row("listed name and bad mac: name only", "PC-1", "00:01", "12", StringId::IDS_DUPLICATE_NAME,
        "nameLineEdit");
    row("dots between pairs", "PC-2", "00.01.06.98.91.2A", "", StringId::IDS_BAD_MAC,
        "macLineEdit");
    // The separators must not be mixed, although hyphens throughout or colons throughout are fine.
    row("one colon", "PC-2", "00-01-06-98-91:2A", "", StringId::IDS_BAD_MAC, "macLineEdit");
    row("16 bytes", "PC-2", "0-01-06-98-91-2A", "", StringId::IDS_BAD_MAC, "macLineEdit");
    row("11 digits", "PC-2", "00010698912", "", StringId::IDS_BAD_MAC, "macLineEdit");
    row("a G", "PC-2", "00-01-06-98-91-2G", "", StringId::IDS_BAD_MAC, "macLineEdit");
    row("bad mac before bad sn", "PC-2", "0001", "12", StringId::IDS_BAD_MAC, "macLineEdit");
    // The SN may stay empty, but five bytes are too few. More than six cannot be typed, so that
    // case has no row here.
    row("sn of 5", "PC-2", mac, "ABC12", StringId::IDS_BAD_SN, "snLineEdit");
    row("comma in name", "PC,2", mac, "", StringId::IDS_NAME_HAS_COMMA, "nameLineEdit");
    // Six bytes long with the comma, so the length is right and the comma alone is to blame.
    row("comma in sn", "PC-2", mac, "AB,123", StringId::IDS_SN_HAS_COMMA, "snLineEdit");
}

// The MACs and SNs in the table are already in upper case; otherwise the fields would differ from
// what was typed and the comparisons at the end would fail. The name query goes out in each row,
// even for the name with a comma.
void TestAddComputerDialog::okRefuses()
{
    QFETCH(QString, name);
    QFETCH(QString, mac);
    QFETCH(QString, sn);
    QFETCH(int, message);
    QFETCH(QString, focus);
    QVERIFY(open(CAddComputerDialog::AddMode));
    type(nameEdit(), name);
    type(macEdit(), mac);
    type(snEdit(), sn);
    QTest::mouseClick(m_okButton, Qt::LeftButton);
    QCOMPARE(m_recorder->messages(), {error(StringId(message))});
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // Everything typed stays, and the query went out once for this press.
    QCOMPARE(nameEdit()->text(), name);
    QCOMPARE(macEdit()->text(), mac);
    QCOMPARE(snEdit()->text(), sn);
    QCOMPARE(m_parent->asked, QStringList{name});
}

// "PC-1" is in the parent's names, so a query would refuse it as a duplicate. The name field is
// disabled, which moves the first focus to the MAC. The lower-case presets are still brought into
// their stored form.
void TestAddComputerDialog::editModeSkipsNameQuery()
{
    QVERIFY(open(CAddComputerDialog::EditMode, "PC-1", "00010698912a", "abc123"));
    QCOMPARE(m_dialog->windowTitle(), "添加电脑");
    QVERIFY(!nameEdit()->isEnabled());
    QCOMPARE(nameEdit()->text(), "PC-1");
    QCOMPARE(QApplication::focusWidget(), macEdit());
    QVERIFY(m_okButton->isEnabled());
    QTest::mouseClick(m_okButton, Qt::LeftButton);
    QCOMPARE(m_recorder->messages(), {});
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(m_parent->asked.isEmpty());
    QCOMPARE(m_dialog->m_name, "PC-1");
    QCOMPARE(m_dialog->m_mac, "00-01-06-98-91-2A");
    QCOMPARE(m_dialog->m_snCode, "ABC123");
}

// The limit stops typing but does not cut a preset: all seven bytes stay in the field, and the
// dialog reports them as soon as it is shown, with the focus on the SN and its text selected.
void TestAddComputerDialog::longPresetSNIsReportedUntilShortened()
{
    QVERIFY(open(CAddComputerDialog::EditMode, "PC-1", "00-01-06-98-91-2A", "1234567"));
    const MessageRecorder::Message lengthMessage{tooLong(6), MessageIcon::Exclamation};
    QCOMPARE(m_recorder->messages(), {lengthMessage});
    QCOMPARE(QApplication::focusWidget(), snEdit());
    QCOMPARE(snEdit()->selectedText(), "1234567");

    // Every change reports it again; the long text cannot grow, only shrink.
    m_recorder->clear();
    macEdit()->setFocus();
    // Removes the last character of the MAC. It is typed again further down, before OK, because
    // the MAC must be whole to be accepted.
    QTest::keyClick(macEdit(), Qt::Key_Backspace);
    QCOMPARE(m_recorder->messages(), {lengthMessage});
    // Moves the cursor to the end and drops the selection, since a typed character would otherwise
    // replace the selected text.
    snEdit()->end(false);
    m_recorder->clear();
    // The rejected character changes nothing in the field, so no message may follow.
    type(snEdit(), "8");
    QCOMPARE(snEdit()->text(), "1234567");
    QCOMPARE(m_recorder->messages(), {});

    // Seven bytes become six, which is within the limit, and the reports stop.
    QTest::keyClick(snEdit(), Qt::Key_Backspace);
    QCOMPARE(snEdit()->text(), "123456");
    QCOMPARE(m_recorder->messages(), {});
    type(macEdit(), "A");
    QTest::mouseClick(m_okButton, Qt::LeftButton);
    QCOMPARE(m_recorder->messages(), {});
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QCOMPARE(m_dialog->m_snCode, "123456");
}

// The name takes 34 of 32 allowed bytes, and edit mode disables its field, so it cannot be
// shortened. OK keeps reporting it and Cancel is the way out.
void TestAddComputerDialog::longPresetNameNeverPasses()
{
    const QString name = QString(17, QChar(0x7535)); // 34 bytes
    QVERIFY(open(CAddComputerDialog::EditMode, name, "00-01-06-98-91-2A", ""));
    const MessageRecorder::Message lengthMessage{tooLong(32), MessageIcon::Exclamation};
    QCOMPARE(m_recorder->messages(), {lengthMessage});
    // Each press reads the fields before the checks and again before closing: two messages.
    m_recorder->clear();
    QTest::mouseClick(m_okButton, Qt::LeftButton);
    QCOMPARE(m_recorder->messages(), QList({lengthMessage, lengthMessage}));
    QTest::mouseClick(m_okButton, Qt::LeftButton);
    // The recorder was not cleared in between: two messages from each of two presses.
    QCOMPARE(m_recorder->messages().size(), 4);
    QVERIFY(m_dialog->isVisible());
    QTest::mouseClick(m_cancelButton, Qt::LeftButton);
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
}

void TestAddComputerDialog::storedEntrySavesUnchanged_data()
{
    // Each name is within 32 by one way of counting and over it by the other, and must still save
    // without a message. The name in longPresetNameNeverPasses() is over by both: 34 bytes as the
    // list counts, 51 in UTF-8.
    QTest::addColumn<QString>("name");
    // Too long when lengths were bytes of UTF-8 (33), within them as the list counts (22).
    QTest::newRow("11 chinese") << QString(11, QChar(0x7535));
    // Allowed when lengths were bytes of UTF-8 (32), longer as the list counts (64): what was
    // saved then still saves.
    QTest::newRow("16 umlauts") << QString(16, QChar(0xE4));
}

void TestAddComputerDialog::storedEntrySavesUnchanged()
{
    QFETCH(QString, name);
    QVERIFY(open(CAddComputerDialog::EditMode, name, "00-01-06-98-91-2A", "ABC123"));
    QCOMPARE(m_recorder->messages(), {});
    QTest::mouseClick(m_okButton, Qt::LeftButton);
    QCOMPARE(m_recorder->messages(), {});
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QCOMPARE(m_dialog->m_name, name);
    QCOMPARE(m_dialog->m_mac, "00-01-06-98-91-2A");
    QCOMPARE(m_dialog->m_snCode, "ABC123");
}

void TestAddComputerDialog::cancelAndEscapeReject()
{
    QVERIFY(open(CAddComputerDialog::AddMode));
    type(nameEdit(), "PC-2");
    type(macEdit(), "00010698912A");
    QTest::keyClick(macEdit(), Qt::Key_Escape);
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    QVERIFY(!m_dialog->isVisible());

    // Replaces the rejected dialog with a new one, while the parent and its record of queries
    // stay.
    QVERIFY(open(CAddComputerDialog::AddMode, {}, {}, {}));
    type(nameEdit(), "PC-2");
    QTest::mouseClick(m_cancelButton, Qt::LeftButton);
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    // Covers both dialogs: neither Escape nor Cancel may ask about the name.
    QVERIFY(m_parent->asked.isEmpty());
}

// A focused push button answers Enter; in a field, the default button OK does.
void TestAddComputerDialog::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("asked"); // the name queries OK's checks made
    const int accepted = QDialog::Accepted;
    const int rejected = QDialog::Rejected;
    // Key_Return is the main key and Key_Enter the one on the keypad; both must work, so the rows
    // use both.
    QTest::newRow("name") << "nameLineEdit" << int(Qt::Key_Return) << accepted
                          << QStringList{"PC-2"};
    QTest::newRow("MAC") << "macLineEdit" << int(Qt::Key_Enter) << accepted << QStringList{"PC-2"};
    QTest::newRow("SN") << "snLineEdit" << int(Qt::Key_Return) << accepted << QStringList{"PC-2"};
    QTest::newRow("OK") << "okButton" << int(Qt::Key_Return) << accepted << QStringList{"PC-2"};
    // OK is the default button, yet Cancel must answer when it has the focus. The empty query list
    // shows that OK's checks did not run on the way.
    QTest::newRow("Cancel, Return")
        << "cancelButton" << int(Qt::Key_Return) << rejected << QStringList();
    QTest::newRow("Cancel, Enter")
        << "cancelButton" << int(Qt::Key_Enter) << rejected << QStringList();
}

void TestAddComputerDialog::enterPressesTheFocusedButton()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, result);
    QFETCH(QStringList, asked);
    QVERIFY(open(CAddComputerDialog::AddMode));
    type(nameEdit(), "PC-2");
    type(macEdit(), "00010698912A");
    auto* target = m_dialog->findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);

    QTest::keyClick(target, Qt::Key(key));
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), result);
    QCOMPARE(m_parent->asked, asked);
    QVERIFY(m_recorder->messages().isEmpty());
}

// The advanced part is built on the first press of its button, so before that there is no widget
// to find. The second press hides it but does not delete it, and the pointer can still be used.
void TestAddComputerDialog::advancedPartOpensOnDemand()
{
    QVERIFY(open(CAddComputerDialog::AddMode));
    auto* button = m_dialog->findChild<QToolButton*>("advancedButton");
    QVERIFY(button);
    QCOMPARE(button->text(), "高级");
    // Closed: the dialog is the one it always was.
    QVERIFY(!m_dialog->findChild<QWidget*>("advancedPart"));
    const int closedHeight = m_dialog->height();
    QTest::mouseClick(button, Qt::LeftButton);
    auto* part = m_dialog->findChild<QWidget*>("advancedPart");
    QVERIFY(part && part->isVisible());
    // The dialog may grow only after pending layout events are handled, so the height is polled
    // instead of checked once.
    QTRY_VERIFY(m_dialog->height() > closedHeight);
    for (const char* field : {"destinationLineEdit", "portLineEdit", "passwordLineEdit"}) {
        auto* edit = m_dialog->findChild<QLineEdit*>(field);
        QVERIFY2(edit && edit->isVisible(), field);
    }
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!part->isVisible());
}

void TestAddComputerDialog::advancedOptionsAccepted_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("password");
    // The port as stored in m_options; 0 stands for a field left empty.
    QTest::addColumn<int>("portRead");
    QTest::newRow("directed broadcast") << "192.168.5.255"
                                        << "7"
                                        << "1.2.3.4" << 7;
    QTest::newRow("IPv6") << "2001:db8::7"
                          << ""
                          << "" << 0;
    // A link-local address is valid only together with an interface. The scope must name one that
    // exists, and lo is the loopback interface on Linux.
    QTest::newRow("IPv6 link-local, an interface this machine has") << "fe80::7%lo"
                                                                    << ""
                                                                    << "" << 0;
}

void TestAddComputerDialog::advancedOptionsAccepted()
{
    QFETCH(QString, destination);
    QFETCH(QString, port);
    QFETCH(QString, password);
    QFETCH(int, portRead);
    QVERIFY(openWithOptions(destination, port, password));
    QTest::mouseClick(m_okButton, Qt::LeftButton);
    QCOMPARE(m_recorder->messages(), {});
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QCOMPARE(m_dialog->m_options, (DeliveryOptions{destination, portRead, password}));
}

// Each row has one option wrong and the other two empty, which is allowed, so message and focus
// can be traced to that field.
void TestAddComputerDialog::advancedOptionsRefused_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("destination with a space")
        << "my nas"
        << ""
        << "" << int(StringId::IDS_BAD_DESTINATION) << "destinationLineEdit";
    QTest::newRow("IPv6 link-local without its interface")
        << "fe80::7"
        << ""
        << "" << int(StringId::IDS_BAD_DESTINATION) << "destinationLineEdit";
    QTest::newRow("IPv6 in brackets")
        << "[2001:db8::7]"
        << ""
        << "" << int(StringId::IDS_BAD_DESTINATION) << "destinationLineEdit";
    // The form is right, but no interface has that name, which gives a message of its own instead
    // of the one for a bad destination.
    QTest::newRow("IPv6 scope naming no interface here")
        << "fe80::7%nosuch0"
        << ""
        << "" << int(StringId::IDS_NO_SUCH_INTERFACE) << "destinationLineEdit";
    // Ports run from 1 to 65535. A typed 0 is refused even though 0 is the stored value for no
    // port; that is written as an empty field.
    QTest::newRow("port 0") << ""
                            << "0"
                            << "" << int(StringId::IDS_BAD_WAKE_PORT) << "portLineEdit";
    QTest::newRow("port 70000") << ""
                                << "70000"
                                << "" << int(StringId::IDS_BAD_WAKE_PORT) << "portLineEdit";
    // A SecureOn password has four or six bytes; five fits neither length.
    QTest::newRow("five-byte password")
        << ""
        << ""
        << "01-02-03-04-05" << int(StringId::IDS_BAD_SECUREON) << "passwordLineEdit";
    QTest::newRow("three dotted bytes")
        << ""
        << ""
        << "1.2.3" << int(StringId::IDS_BAD_SECUREON) << "passwordLineEdit";
}

// The part is opened to type the options and closed again before OK, so finding it visible
// afterwards shows that the refusal opened it.
void TestAddComputerDialog::advancedOptionsRefused()
{
    QFETCH(QString, destination);
    QFETCH(QString, port);
    QFETCH(QString, password);
    QFETCH(int, message);
    QFETCH(QString, focus);
    QVERIFY(openWithOptions(destination, port, password));
    // Closed again, the part opens to show the field in error.
    QTest::mouseClick(m_dialog->findChild<QToolButton*>("advancedButton"), Qt::LeftButton);
    QTest::mouseClick(m_okButton, Qt::LeftButton);
    QCOMPARE(m_recorder->messages(), {error(StringId(message))});
    QVERIFY(m_dialog->isVisible());
    QVERIFY(m_dialog->findChild<QWidget*>("advancedPart")->isVisible());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
}

// Builds the dialog itself because open() has no parameter for m_options, which must be set before
// show(). The widgets are looked up here for the same reason: the stored pointers belong to
// open(). No name check is passed; edit mode asks no query. With options stored, the advanced part
// is visible from the start.
void TestAddComputerDialog::storedOptionsShowOpen()
{
    m_dialog = std::make_unique<CAddComputerDialog>(CAddComputerDialog::EditMode, m_parent.get());
    m_dialog->m_name = "NAS";
    m_dialog->m_mac = "00-01-06-98-91-2A";
    m_dialog->m_options = {"nas.lan", 40009, "A1-B2-C3-D4-E5-F6"};
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    QVERIFY(m_dialog->findChild<QWidget*>("advancedPart")->isVisible());
    QCOMPARE(m_dialog->findChild<QLineEdit*>("destinationLineEdit")->text(), "nas.lan");
    QCOMPARE(m_dialog->findChild<QLineEdit*>("portLineEdit")->text(), "40009");
    auto* password = m_dialog->findChild<QLineEdit*>("passwordLineEdit");
    QCOMPARE(password->text(), "A1-B2-C3-D4-E5-F6");
    // Not shown as it stands while the dialog is looked at.
    QVERIFY(password->echoMode() != QLineEdit::Normal);
    // OK keeps them as they were; clearing the fields clears them.
    password->clear();
    m_dialog->findChild<QLineEdit*>("portLineEdit")->clear();
    m_dialog->findChild<QLineEdit*>("destinationLineEdit")->clear();
    QTest::mouseClick(m_dialog->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(m_dialog->m_options.isEmpty());
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestAddComputerDialog)
#include "tst_addcomputerdialog.moc"
