/*
 * Builds real windows from a data table, brings each into the state to be looked at, and measures
 * its texts against the room its widgets give them. The helpers return what is wrong as a list of
 * strings, so one run names every problem found in a window and not just the first. They judge by
 * expectedLanguage(), which initTestCase first compares with the language the program picked.
 * Message boxes and the file chooser block their caller, so they are examined from a callback set
 * up with whenShown before they open.
 */
#include "core/net/networkscan.h"
#include "core/strings/qttranslations.h"
#include "core/strings/stringtable.h"
#include "fakenetwork.h"
#include "gui/app/aboutdlg.h"
#include "gui/app/orbeckdlg.h"
#include "gui/app/settingsdlg.h"
#include "gui/app/statusline.h"
#include "gui/common/filechooser.h"
#include "gui/common/messagebox.h"
#include "gui/list/addcomputerdialog.h"
#include "gui/list/computerlistdialog.h"
#include "gui/list/scandialog.h"
#include "messagerecorder.h"
#include "tempstore.h"
#include "whenshown.h"
#include "windowsleft.h"

#include <chrono>
#include <functional>
#include <memory>
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTest>

// Every window of the program, laid out in the language of the locale the test runs under (ctest
// runs it once under a Chinese and once under an English one): no text is missing, none is in the
// other language, and none is wider or taller than the widget that shows it.
class TestUiTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup()
    {
        // The font set for the large rows belongs to the whole application and would otherwise
        // carry over into the tests that follow.
        QApplication::setFont(QFont());
        ORBECK_VERIFY_NO_WINDOW_LEFT();
    }
    // Qt Test pairs a test with its table by name: the slot with _data at the end runs first and
    // fills the rows.
    void windowShowsItsTextsWhole_data();
    void windowShowsItsTextsWhole();
    void messageBoxesSpeakTheLanguage_data();
    void messageBoxesSpeakTheLanguage();
    void fileChooserSpeaksTheLanguage();
};

namespace {

// CJK punctuation, the common ideographs and the full-width forms. One such character is enough:
// "OK：" counts as Chinese for its full-width colon.
const QRegularExpression kChinese(QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-"
                                                 "\\x{ffef}]"));

// Read straight from the environment and not from uiLanguage(), so that the two can be compared.
// Any value but "en", or none, means Chinese.
UiLanguage expectedLanguage()
{
    return qEnvironmentVariable("UI_TEXTS_LANGUAGE") == QLatin1String("en") ? UiLanguage::English
                                                                            : UiLanguage::Chinese;
}

// "&Save" becomes "Save" and "A && B" becomes "A & B". Measured with its markers, a text would
// seem wider than it is drawn.
QString shownText(QString text)
{
    // "&&" shows one ampersand; a single one marks the accelerator and is not drawn.
    text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    return text;
}

QString nameOf(const QWidget* widget)
{
    // The text is read as a property, so one function serves labels and buttons alike. A result
    // looks like: QPushButton okButton "OK".
    return QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName() +
           QStringLiteral(" \"") + widget->property("text").toString() + u'"';
}

// The text of a widget, with what is wrong about it: empty, in the other language, or clipped.
QStringList problemsOf(const QWidget* widget, const QString& text, const QRect& room, int textFlags)
{
    QStringList problems;
    // Returns at once, since an empty text has nothing to measure and an empty button would be
    // reported a second time for having no Chinese.
    if (text.trimmed().isEmpty()) {
        problems << nameOf(widget) + QStringLiteral(": no text");
        return problems;
    }
    // A Chinese label may hold a name such as "Ambrel"; each of its buttons says something.
    if (expectedLanguage() == UiLanguage::English && text.contains(kChinese))
        problems << nameOf(widget) + QStringLiteral(": Chinese in an English window");
    if (expectedLanguage() == UiLanguage::Chinese && widget->inherits("QAbstractButton") &&
        !text.contains(kChinese))
        problems << nameOf(widget) +
                        QStringLiteral(": a button without Chinese in a Chinese window");
    // The width is the room's own but the height is as good as unlimited, so a wrapped text takes
    // as many lines as it needs. If three lines need 45 pixels and the room is 20 high, the height
    // tells; a line that can't wrap shows up by its width.
    const QRect needed = widget->fontMetrics().boundingRect(
        QRect(room.topLeft(), QSize(room.width(), 10000)), textFlags, shownText(text));
    if (needed.width() > room.width() || needed.height() > room.height())
        problems << QStringLiteral("%1: clipped, needs %2x%3 in %4x%5")
                        .arg(nameOf(widget))
                        .arg(needed.width())
                        .arg(needed.height())
                        .arg(room.width())
                        .arg(room.height());
    return problems;
}

QStringList labelProblems(const QLabel* label)
{
    // A label with a picture has no text to check, and an empty one may be waiting to be filled.
    // An empty label with a buddy is still reported, because it is the caption of a field.
    if (!label->pixmap().isNull() || (label->text().isEmpty() && !label->buddy()))
        return {};
    // A label that wraps may use its height for more lines, while any other has to fit its lines
    // into the width as they are.
    const int flags = label->wordWrap() ? int(Qt::TextWordWrap) : 0;
    // QLabel draws inside its contents, less its margin and indent.
    QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                -label->margin());
    // An indent that was not set reads -1. Applied as it is, it would move the left edge outwards
    // and make the room too wide.
    if (label->indent() > 0)
        room.adjust(label->indent(), 0, 0, 0);
    return problemsOf(label, label->text(), room, flags);
}

QStringList buttonProblems(QAbstractButton* button)
{
    // Filled in by hand because the buttons' own initStyleOption is protected. The style works out
    // the room for the text from these values, so they have to match the button.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    // A check box draws its indicator beside the text. Taking the push button's contents for it
    // would count the indicator's place as room for words.
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(button))
        contents = QStyle::SE_CheckBoxContents;
    const QRect room = button->style()->subElementRect(contents, &option, button);
    return problemsOf(button, button->text(), room, Qt::TextShowMnemonic);
}

QStringList headerProblems(QHeaderView* header)
{
    QStringList problems;
    // The margin is needed on both sides of the text: 60 pixels of text with a margin of 4 need a
    // column of 68.
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section) {
        // A hidden section has size 0, so its title would be reported as too wide.
        if (header->isSectionHidden(section))
            continue;
        const QString text = header->model()->headerData(section, header->orientation()).toString();
        const int needed = header->fontMetrics().horizontalAdvance(text) + 2 * margin;
        if (text.isEmpty() || needed > header->sectionSize(section))
            problems << QStringLiteral("column \"%1\": needs %2, has %3")
                            .arg(text)
                            .arg(needed)
                            .arg(header->sectionSize(section));
    }
    return problems;
}

// What is wrong with the texts of a laid-out window that the user sees.
QStringList textProblems(QWidget* window)
{
    // Lets layout requests still in the queue take effect, since sizes read before that may be out
    // of date.
    QApplication::processEvents();
    QStringList problems;
    // Asks whether a widget would be seen if the window is, which leaves out those hidden
    // themselves or inside a hidden part.
    const auto shown = [window](QWidget* w) {
        return w->isVisibleTo(window);
    };
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // QTipLabel is Qt's own tool tip window. It can turn up among the children but is no part
        // of the layout.
        if (shown(label) && !label->inherits("QTipLabel"))
            problems << labelProblems(label);
    }
    // Other kinds of button, such as a table's corner button or the file chooser's tool buttons,
    // may rightly have no text, and buttonProblems knows the contents of just these two kinds.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (shown(button) &&
            (qobject_cast<QPushButton*>(button) || qobject_cast<QCheckBox*>(button)))
            problems << buttonProblems(button);
    }
    for (QTableWidget* table : window->findChildren<QTableWidget*>()) {
        if (shown(table) && table->horizontalHeader()->isVisible())
            problems << headerProblems(table->horizontalHeader());
    }
    // The context menu's items; Qt's file chooser keeps text-less actions for its shortcuts.
    const QList<QAction*> actions =
        window->inherits("QFileDialog") ? QList<QAction*>() : window->actions();
    // An action has no widget of its own to measure here, so its text is checked for being there
    // and for its language.
    for (const QAction* action : actions) {
        if (action->text().isEmpty() ||
            (expectedLanguage() == UiLanguage::English && action->text().contains(kChinese)))
            problems << QStringLiteral("menu item \"%1\"").arg(action->text());
    }
    // The window system draws the title, so it is not measured either.
    if (window->windowTitle().isEmpty() ||
        (expectedLanguage() == UiLanguage::English && window->windowTitle().contains(kChinese)))
        problems << QStringLiteral("title \"%1\"").arg(window->windowTitle());
    return problems;
}

// Leaves a picture of the window where UI_TEXTS_PICTURES names a folder, to look at.
void keepPicture(QWidget* window, const QString& name)
{
    // With the variable unset or empty nothing is written. Otherwise "settings" gives
    // settings-en.png or settings-zh.png, so the runs in both languages can share a folder.
    const QString folder = qEnvironmentVariable("UI_TEXTS_PICTURES");
    if (!folder.isEmpty())
        window->grab().save(QDir(folder).filePath(name + u'-' +
                                                  (expectedLanguage() == UiLanguage::English
                                                       ? QStringLiteral("en")
                                                       : QStringLiteral("zh")) +
                                                  QStringLiteral(".png")));
}

ScannedDevice device(const char* address, const MacAddress& mac, const QString& host)
{
    ScannedDevice found;
    found.address = address;
    found.mac = mac;
    found.hostName = host;
    return found;
}

// The stand-ins every window is built on.
struct Fixture
{
    // Comes before sender and poster, which are initialised from it: members are set up in the
    // order they are declared.
    Journal journal;
    FakePacketSender sender{journal, {"192.0.2.1"}};
    FakeHttpPoster poster{journal};
    FakeNetworkWatcher watcher;
    // The default computer has an SN, so the main window starts on one that is reached through the
    // service.
    TempStore temp{
        storeText({"Study PC,00-01-06-98-91-2A,", "Living room,00-01-06-98-91-2B,AB12CD"},
                  "ComputerDefault=Living room\n")};
    TempStore empty;
    // A computer on the local road: a press shows the tip box, then waits.
    TempStore local{storeText({"Study PC,00-01-06-98-91-2A,"})};
    // Takes the boxes a press brings up, which would otherwise wait for an answer. The message box
    // test makes no Fixture, because there the real box has to open.
    MessageRecorder messages;
};

using Build = std::function<std::unique_ptr<QWidget>(Fixture&)>;
// What the user does once the window is shown, before its texts are looked at.
using Act = std::function<void(Fixture&, QWidget&)>;

} // namespace

// Makes the function types known to Qt's meta-type system, which a column of a test table
// requires.
Q_DECLARE_METATYPE(Build)
Q_DECLARE_METATYPE(Act)

void TestUiTexts::initTestCase()
{
    // The language comes from the locale ctest set, as in the programs.
    QCOMPARE(uiLanguage(), expectedLanguage());
    // Qt's own texts, such as the OK of a message box, come from these translations. If the
    // comparison above fails, Qt Test skips the whole class, so no window is judged by the wrong
    // language.
    installQtTranslations(*qApp);
}

void TestUiTexts::windowShowsItsTextsWhole_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<Act>("act");
    QTest::addColumn<int>("points");
    // The test calls act for every row, and calling an empty std::function would throw.
    const Act nothing = [](Fixture&, QWidget&) {
    };
    // Nothing is built here. The functions are stored in the rows and run later, each with the
    // Fixture of its own row, so what one sets on the watcher does not reach another.
    const QList<std::tuple<const char*, Build, Act>> windows{
        {"main window",
         [](Fixture& f) -> std::unique_ptr<QWidget> {
             return std::make_unique<COrbeckDlg>(f.temp.store(), f.sender, f.poster, f.watcher);
         },
         nothing},
        {"main window, empty list",
         [](Fixture& f) -> std::unique_ptr<QWidget> {
             return std::make_unique<COrbeckDlg>(f.empty.store(), f.sender, f.poster, f.watcher);
         },
         nothing},
        // The longest line the status line shows: a wait that timed out.
        {"main window, after a press",
         [](Fixture& f) -> std::unique_ptr<QWidget> {
             // Set before the press that starts the wait. The two minutes show up as 120 in the
             // line that the row's act waits for.
             f.watcher.setWaitOutcome({WaitResult::TimedOut, std::chrono::minutes(2), {}});
             return std::make_unique<COrbeckDlg>(f.local.store(), f.sender, f.poster, f.watcher);
         },
         [](Fixture&, QWidget& window) {
             QTest::mouseClick(window.findChild<QPushButton*>("powerOnButton"), Qt::LeftButton);
             QTRY_COMPARE_WITH_TIMEOUT(window.findChild<StatusLine*>()->text(),
                                       loadString(StringId::IDS_STATUS_WAIT_TIMED_OUT).arg(120),
                                       20000);
         }},
        {"about",
         [](Fixture&) -> std::unique_ptr<QWidget> { return std::make_unique<CAboutDlg>(); },
         nothing},
        {"settings",
         [](Fixture& f) -> std::unique_ptr<QWidget> {
             return std::make_unique<CSettingsDlg>(f.temp.store());
         },
         nothing},
        {"list editor",
         [](Fixture& f) -> std::unique_ptr<QWidget> {
             return std::make_unique<CComputerListDialog>(f.temp.store(), f.watcher);
         },
         nothing},
        {"entry, add",
         [](Fixture&) -> std::unique_ptr<QWidget> {
             return std::make_unique<CAddComputerDialog>(CAddComputerDialog::AddMode, nullptr);
         },
         nothing},
        {"entry, edit",
         [](Fixture&) -> std::unique_ptr<QWidget> {
             auto dialog =
                 std::make_unique<CAddComputerDialog>(CAddComputerDialog::EditMode, nullptr);
             dialog->m_name = QStringLiteral("Study PC");
             dialog->m_mac = QStringLiteral("00-01-06-98-91-2A");
             return dialog;
         },
         nothing},
        // The delivery options' part, with each of its fields filled in: a computer that has
        // options shows it open.
        {"entry, advanced",
         [](Fixture&) -> std::unique_ptr<QWidget> {
             auto dialog =
                 std::make_unique<CAddComputerDialog>(CAddComputerDialog::EditMode, nullptr);
             dialog->m_name = QStringLiteral("Study PC");
             dialog->m_mac = QStringLiteral("00-01-06-98-91-2A");
             dialog->m_options = {QStringLiteral("192.168.100.255"), 40000,
                                  QStringLiteral("5A-1E-C0-4E-00-01")};
             return dialog;
         },
         [](Fixture&, QWidget& window) {
             // findChild gives null if there is no such part, so that is tested first: the row
             // then fails instead of crashing.
             QTRY_VERIFY(window.findChild<QWidget*>("advancedPart") &&
                         window.findChild<QWidget*>("advancedPart")->isVisible());
         }},
        {"scan",
         [](Fixture& f) -> std::unique_ptr<QWidget> {
             ScanResult result;
             result.networkUp = true;
             // The first device has the MAC of the Study PC in the list passed below and the
             // second is new and has no host name, so the dialog shows one row of each kind.
             result.devices = {device("192.0.2.2", {0x00, 0x01, 0x06, 0x98, 0x91, 0x2A},
                                      QStringLiteral("nas.example")),
                               device("192.0.2.9", {0x02, 0x00, 0x5E, 0x00, 0x53, 0xAB}, {})};
             f.watcher.setScanResult(result);
             return std::make_unique<CScanDialog>(
                 f.watcher, ComputerList{{"Study PC", "00-01-06-98-91-2A", ""}});
         },
         [](Fixture&, QWidget& window) {
             // The cast holds because this row's build returns a CScanDialog. Keep the two
             // together when changing either.
             QTRY_VERIFY_WITH_TIMEOUT(!static_cast<CScanDialog&>(window).isScanning(), 20000);
         }},
    };
    // At the desktop's usual size and at a large one.
    for (const int points : {0, 16}) {
        // Ten windows at two sizes make twenty rows. 0 points leaves the font alone and adds
        // nothing to the tag, so the rows are called "settings" and "settings, 16 pt".
        for (const auto& [name, build, act] : windows) {
            const QByteArray tag =
                points ? QByteArray(name) + ", " + QByteArray::number(points) + " pt"
                       : QByteArray(name);
            QTest::newRow(tag.constData()) << build << act << points;
        }
    }
}

void TestUiTexts::windowShowsItsTextsWhole()
{
    QFETCH(Build, build);
    QFETCH(Act, act);
    QFETCH(int, points);
    // Has to come before the window is built, so that its widgets are created and laid out with
    // the large font.
    if (points) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    Fixture fixture;
    const std::unique_ptr<QWidget> window = build(fixture);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    act(fixture, *window);
    // A failed check inside act returns from that function alone. Without this test the texts
    // would be examined in a window that never got into its state.
    if (QTest::currentTestFailed())
        return;
    // Whatever the window fills in once shown (the status line) is in too.
    QTest::qWait(200);
    QStringList problems = textProblems(window.get());
    // The banner's line is drawn in, a picture for each language.
    if (const auto* banner = window->findChild<QLabel*>("bannerLabel");
        banner && banner->pixmap().size() != QSize(320, 100))
        problems << QStringLiteral("no banner");
    // Taken before the verdict, so a window that fails leaves its picture too. "main window, empty
    // list" becomes "main-window-empty-list".
    keepPicture(window.get(), QString::fromLatin1(QTest::currentDataTag())
                                  .replace(QStringLiteral(", "), QStringLiteral("-"))
                                  .replace(u' ', u'-'));
    window->close();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestUiTexts::messageBoxesSpeakTheLanguage_data()
{
    QTest::addColumn<StringId>("text");
    // Empty means a plain message with Qt's own OK; otherwise these are the buttons of a question.
    QTest::addColumn<QList<StringId>>("buttons");
    QTest::newRow("error") << StringId::IDS_BAD_MAC << QList<StringId>();
    QTest::newRow("question") << StringId::IDS_LIST_CHANGED_ON_DISK
                              << QList<StringId>{StringId::TXT_LIST_REPLACE,
                                                 StringId::TXT_LIST_BACK_TO_EDITOR};
    QTest::newRow("no service") << StringId::IDS_SERVICE_NOT_SET << QList<StringId>();
    QTest::newRow("bad destination") << StringId::IDS_BAD_DESTINATION << QList<StringId>();
    QTest::newRow("no such interface") << StringId::IDS_NO_SUCH_INTERFACE << QList<StringId>();
}

// Message boxes: the table's text and buttons, and Qt's own OK in the same language.
void TestUiTexts::messageBoxesSpeakTheLanguage()
{
    QFETCH(StringId, text);
    QFETCH(QList<StringId>, buttons);
    QStringList problems;
    QStringList buttonTexts;
    // Set up before the box opens, because show and ask do not return until it is closed. The
    // callback runs while they wait.
    whenShown<QMessageBox>([&](QMessageBox* box) {
        problems = textProblems(box);
        for (QAbstractButton* button : box->buttons())
            buttonTexts << shownText(button->text());
        keepPicture(box, QStringLiteral("message-") +
                             QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        // Closes the box. Without it the call below would wait for a user who isn't there.
        box->reject();
    });
    if (buttons.isEmpty())
        MessageBox::show(nullptr, text, MessageIcon::Exclamation);
    else
        MessageBox::ask(nullptr, text, MessageIcon::Exclamation, buttons);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QStringList expected;
    for (const StringId button : buttons)
        expected << shownText(loadString(button));
    // Spelled out here because this button's text comes from Qt and not from the string table.
    if (expected.isEmpty())
        expected << (expectedLanguage() == UiLanguage::English ? QStringLiteral("OK")
                                                               : QStringLiteral("确定"));
    // The order of buttons in a box depends on the platform's style, so the texts are compared
    // without regard to it.
    buttonTexts.sort();
    expected.sort();
    // Fails as well if no box was ever seen: the list of problems would be empty then, but so
    // would the button texts, and at least one is expected.
    QCOMPARE(buttonTexts, expected);
}

// Qt's own file chooser, for import and export: its texts are Qt's, in the same language as ours,
// and its file types are the table's.
void TestUiTexts::fileChooserSpeaksTheLanguage()
{
    QStringList problems;
    QStringList filters;
    // As with the message boxes, the callback is in place before the call that blocks, and its
    // reject is what lets that call return.
    whenShown<QFileDialog>([&](QFileDialog* chooser) {
        problems = textProblems(chooser);
        filters = chooser->nameFilters();
        keepPicture(chooser, QStringLiteral("file-chooser"));
        chooser->reject();
    });
    // A chooser that was cancelled gives an empty path.
    QCOMPARE(FileChooser::chooseListFile(nullptr, FileChooser::Mode::Save), QString());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    // Compared both ways: the first file type must hold Chinese in a Chinese run and none in an
    // English one. value(0) gives an empty string for an empty list, where at(0) would be out of
    // range.
    QCOMPARE(filters.value(0).contains(kChinese), expectedLanguage() == UiLanguage::Chinese);
}

QTEST_MAIN(TestUiTexts)
#include "tst_uitexts.moc"
