/*
 * Runs the main window against temporary stores and checks its picker, buttons, keyboard handling,
 * layout, About box and product page. Most tests build a store file, construct the window over it,
 * act on widgets found by object name, then compare the window or the reopened file. Network,
 * browser and message boxes are replaced by objects that record the calls, and these must exist
 * before the action they are to catch. Fonts, URL handlers and PATH are shared by the whole
 * process, so whatever changes them also puts them back.
 */
#include "clippedwidgets.h"
#include "comboitems.h"
#include "core/settings/computerlist.h"
#include "core/strings/stringtable.h"
#include "core/wake/wakenetwork.h"
#include "gui/app/iconplacement.h"
#include "gui/app/orbeckdlg.h"
#include "gui/list/computerlistdialog.h"
#include "messagerecorder.h"
#include "tempstore.h"
#include "whenshown.h"
#include "windowsleft.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Catches the URLs the desktop would open, so no browser starts during the tests.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // URL handlers belong to the process, not to a window: from here on every
    // QDesktopServices::openUrl() for these schemes ends in open().
    UrlCatcher()
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Without this the handlers would outlive the test, and learnMoreWithoutBrowserSaysWhere()
    // depends on none being set.
    ~UrlCatcher() override
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> urls;
public slots:
    // Must stay a slot taking a QUrl, since QDesktopServices calls it by the name given to
    // setUrlHandler().
    void open(const QUrl& url) { urls << url; }
};

// Counts the presses that reached the network; the remote road's requests fail quietly.
class CountingNetwork final : public PacketSender, public HttpPoster
{
public:
    QList<QByteArray> readLocalAddresses() override { return {}; }
    SendOutcome send(const char*, const MagicPacket&, const MagicPacketTarget&, int&) override
    {
        return SendOutcome::Sent;
    }
    // Returning false makes the request count as failed, so a press that gets here also leads to a
    // warning, which the test has to have answered.
    bool post(const QByteArray&, const QByteArray&, const QByteArray&, const QByteArray&,
              QByteArray&, HttpFailure&) override
    {
        ++posts;
        return false;
    }
    // Atomic, so a post counted in another thread can be read from the test's own.
    std::atomic<int> posts = 0;
};

} // namespace

class TestOrbeckDlg : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void fillsPickerFromStore_data();
    void fillsPickerFromStore();
    void choosingWritesDefault();
    void powerOnFollowsTheList();
    void buttonsAndTabOrder();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void textsFitAtLargeFonts();
    void emptyListHintFitsAndGoes();
    void aboutBoxFromContextMenu();
    void learnMoreOpensProductPage_data();
    void learnMoreOpensProductPage();
    void learnMoreWithoutBrowserSaysWhere_data();
    void learnMoreWithoutBrowserSaysWhere();
    void minimizedIconOrigin_data();
    void minimizedIconOrigin();
};

void TestOrbeckDlg::cleanup()
{
    // Undoes the application font set by the large-font tests, even when one of them stops at a
    // failed check. It comes before the window check so that a failure there can't skip it.
    QApplication::setFont(QFont());
    ORBECK_VERIFY_NO_WINDOW_LEFT();
}

void TestOrbeckDlg::fillsPickerFromStore_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");
    // The default is varied over these three names; alpha sits at index 2 and Zeta at 1, so a
    // match gives a different index from the fallback, 0.
    const QStringList three{"PC1,M,", "Zeta,M,S", "alpha,M,"};
    QTest::newRow("no list") << QByteArray() << QStringList() << -1;
    QTest::newRow("no default: first")
        << storeText(three) << QStringList{"PC1", "Zeta", "alpha"} << 0;
    QTest::newRow("empty default: first")
        << storeText(three, "ComputerDefault=\n") << QStringList{"PC1", "Zeta", "alpha"} << 0;
    QTest::newRow("default listed")
        << storeText(three, "ComputerDefault=alpha\n") << QStringList{"PC1", "Zeta", "alpha"} << 2;
    QTest::newRow("unknown default: first")
        << storeText(three, "ComputerDefault=Gone\n") << QStringList{"PC1", "Zeta", "alpha"} << 0;
    QTest::newRow("exact comparison")
        << storeText(three, "ComputerDefault=pc1\n") << QStringList{"PC1", "Zeta", "alpha"} << 0;
    // "Zeta " with its space doesn't equal "Zeta", which would have been index 1, so the first
    // entry is taken.
    QTest::newRow("trailing space differs")
        << storeText(three, "ComputerDefault=Zeta \n") << QStringList{"PC1", "Zeta", "alpha"} << 0;
    // A stands at 0 and at 2, and the last match wins.
    QTest::newRow("later of two equal names")
        << storeText({"A,M1,", "B,M,", "A,M2,"}, "ComputerDefault=A\n")
        << QStringList{"A", "B", "A"} << 2;
    // The empty record and "Two", which has no commas, never reach the picker. The default names
    // Two, so it finds no match and index 0, One, is selected.
    QTest::newRow("incomplete entries left out")
        << storeText({"One,M,", "", "Two", "Three,M,"}, "ComputerDefault=Two\n")
        << QStringList{"One", "Three"} << 0;
    QTest::newRow("chinese default") << storeText({"书房,M,", "客厅,M,"}, "ComputerDefault=客厅\n")
                                     << QStringList{"书房", "客厅"} << 1;
}

void TestOrbeckDlg::fillsPickerFromStore()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    TempStore temp(file);
    // Read before the window exists, so that any write during construction shows up in the last
    // comparison.
    const QByteArray before = temp.fileContent();
    COrbeckDlg dlg(temp.store());
    auto* combo = dlg.findChild<QComboBox*>("computerCombo");
    QVERIFY(combo);
    QCOMPARE(comboItems(combo), items);
    QCOMPARE(combo->currentIndex(), selected);
    QCOMPARE(dlg.computerName(), selected < 0 ? QString() : items[selected]);
    // An empty picker says where computers are added.
    auto* hint = dlg.findChild<QLabel*>("emptyListHint");
    // The label exists only while the picker is empty; it isn't merely hidden otherwise.
    QCOMPARE(hint != nullptr, items.isEmpty());
    if (hint)
        QCOMPARE(hint->text(), "列表中还没有电脑，请按“编辑”添加。");
    // Filling never writes the store, not even an unknown default.
    QCOMPARE(temp.fileContent(), before);
}

void TestOrbeckDlg::choosingWritesDefault()
{
    TempStore temp(storeText({"A,M,", "B,M,", "C,M,"}));
    COrbeckDlg dlg(temp.store());
    auto* combo = dlg.findChild<QComboBox*>("computerCombo");
    // Both steps are needed: the first moves the picker, the second is the signal on which the
    // default gets written.
    auto choose = [combo](int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index); // what the combo sends when the user completes a choice
    };
    choose(1);
    // Read through a newly opened store, so the value must have reached the file and not just the
    // window's own store.
    QCOMPARE(temp.reopen()->getProfileString(kComputerListSection, kComputerDefaultEntry), "B");

    // Chosen again, the same entry is written again.
    temp.store().writeProfileString(kComputerListSection, kComputerDefaultEntry, "X");
    // Puts X into the file first. The picker already stands on index 1, so the B read back below
    // can only come from a second write caused by activated().
    QVERIFY(temp.store().flush());
    choose(1);
    QCOMPARE(temp.reopen()->getProfileString(kComputerListSection, kComputerDefaultEntry), "B");

    // And the next window starts on it.
    COrbeckDlg next(*temp.reopen());
    QCOMPARE(next.computerName(), "B");
}

void TestOrbeckDlg::powerOnFollowsTheList()
{
    {
        // This record has a name but no address, so it is left out: the picker stays empty and
        // there is nothing to power on.
        TempStore temp(storeText({"Only,,"}));
        COrbeckDlg dlg(temp.store());
        QVERIFY(!dlg.findChild<QPushButton*>("powerOnButton")->isEnabled());
        QCOMPARE(dlg.findChild<QComboBox*>("computerCombo")->currentText(), QString());
    }
    {
        TempStore temp(storeText({"A,M,"}));
        COrbeckDlg dlg(temp.store());
        QVERIFY(dlg.findChild<QPushButton*>("powerOnButton")->isEnabled());
    }
}

void TestOrbeckDlg::buttonsAndTabOrder()
{
    TempStore temp(storeText({"A,M,"}));
    COrbeckDlg dlg(temp.store());
    QCOMPARE(dlg.windowTitle(), "Ambrel");
    // The names are in tab order, and texts runs parallel to them; a new control needs an entry at
    // the same index in both.
    const QStringList names{"powerOnButton", "cancelButton", "computerCombo", "editListButton",
                            "learnMoreButton"};
    const QStringList texts{"开机", "取消", QString(), "编辑", "了解更多"};
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Gives null for computerCombo, which is no push button. Its empty entry in texts keeps
        // the pointer from being used.
        auto* button = dlg.findChild<QPushButton*>(names[i]);
        if (!texts[i].isEmpty())
            QCOMPARE(button->text(), texts[i]);
    }
    QVERIFY(dlg.findChild<QPushButton*>("powerOnButton")->isDefault());
    QVERIFY(dlg.findChild<QLabel*>("bannerLabel")->pixmap().size() == QSize(320, 100));

    dlg.show();
    // Focus is only given out in an active window, so the checks of focusWidget() have to wait for
    // this.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(QApplication::focusWidget()->objectName(), names[0]);
    for (qsizetype i = 1; i < names.size(); ++i) {
        // Each Tab goes to the widget that has the focus now, so one wrong stop fails at that
        // position instead of shifting the rest.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), names[i]);
    }
    // Cancel ends the window.
    QTest::mouseClick(dlg.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.isVisible());
}

// A focused push button answers Enter; on the picker, the default button "开机" does.
void TestOrbeckDlg::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("power on") << "powerOnButton" << int(Qt::Key_Return) << "power on";
    QTest::newRow("picker, Return") << "computerCombo" << int(Qt::Key_Return) << "power on";
    QTest::newRow("picker, Enter") << "computerCombo" << int(Qt::Key_Enter) << "power on";
    QTest::newRow("cancel, Return") << "cancelButton" << int(Qt::Key_Return) << "closed";
    QTest::newRow("cancel, Enter") << "cancelButton" << int(Qt::Key_Enter) << "closed";
    QTest::newRow("edit") << "editListButton" << int(Qt::Key_Return) << "editor";
    QTest::newRow("learn more") << "learnMoreButton" << int(Qt::Key_Return) << "page";
}

void TestOrbeckDlg::enterPressesTheFocusedButton()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, outcome);
    // Keeps the "learn more" row from opening a browser and records the page instead.
    UrlCatcher catcher;
    CountingNetwork network;
    // The failed request's warning is answered here.
    MessageRecorder recorder;
    TempStore temp(
        storeText({"PC-1,01-23-45-67-89-AF,ABC123"}, "[Settings]\nServiceHost=power.example\n"));
    // One object plays both parts, packet sender and HTTP poster, so a press on either road stays
    // inside the test.
    COrbeckDlg dlg(temp.store(), network, network);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    auto* target = dlg.findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);

    bool editorShown = false;
    // Has to be waiting before the key is sent, because the editor opens while the key is being
    // handled and must be rejected for keyClick() to return.
    QPointer<QTimer> watch = whenShown<CComputerListDialog>(
        [&editorShown](CComputerListDialog* editor) {
            editorShown = true;
            editor->reject();
        },
        500);
    QTest::keyClick(target, Qt::Key(key));
    // Stops the watch in rows where no editor appeared, so its callback can't run once editorShown
    // is gone. If the timer has already deleted itself, the QPointer is null and the delete does
    // nothing.
    delete watch;

    // Collects every effect rather than just the expected one, so a key that both powers on and
    // closes the window gives two entries and fails.
    QStringList happened;
    if (network.posts > 0)
        happened << "power on";
    if (!dlg.isVisible())
        happened << "closed";
    if (editorShown)
        happened << "editor";
    if (!catcher.urls.isEmpty())
        happened << "page";
    QCOMPARE(happened, QStringList{outcome});
    // The list above names "power on" once however many requests went out, so a key press handled
    // twice is caught only here.
    QVERIFY(network.posts <= 1);
}

void TestOrbeckDlg::textsFitAtLargeFonts()
{
    for (int points : {9, 16, 28}) {
        // The font is changed before the window is built, so that its layout is worked out from
        // the larger text from the start. Only the size differs from the current application font.
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
        TempStore temp(storeText({"一台名字很长的电脑,M,"}));
        COrbeckDlg dlg(temp.store());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Measured once the window is exposed, when the layout has given the widgets their final
        // sizes. The names found go into the failure message together with the point size.
        const QStringList clipped = clippedWidgets(dlg);
        QVERIFY2(
            clipped.isEmpty(),
            qPrintable(QStringLiteral("%1 clipped at %2 pt").arg(clipped.join(u", ")).arg(points)));
        dlg.close();
    }
}

// The hint of an empty list is laid out like every other text, and leaves once a computer is
// listed, whoever lists it.
void TestOrbeckDlg::emptyListHintFitsAndGoes()
{
    for (int points : {9, 28}) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
        TempStore temp(storeText({}));
        COrbeckDlg dlg(temp.store());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Looks the label up again on each try, as it need not be there yet when the window is
        // first exposed.
        QTRY_VERIFY(dlg.findChild<QLabel*>("emptyListHint") &&
                    dlg.findChild<QLabel*>("emptyListHint")->isVisible());
        auto* hint = dlg.findChild<QLabel*>("emptyListHint");
        // Retried because the label may get its width in a later layout pass than the one that
        // made it visible.
        QTRY_VERIFY2(hint->width() >= hint->sizeHint().width(),
                     qPrintable(QString::number(points)));

        // Written through a second store on the same file, as another program would do it. The
        // window gets no call and has to notice the change by itself.
        QVERIFY(writeComputerList(*temp.reopen(), {{"PC-1", "00-01-06-98-91-2A", ""}}));
        // Searches by name instead of using hint, which may point to a deleted label by now. The
        // longer timeout leaves the window time to notice the file.
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.findChild<QLabel*>("emptyListHint"), 10000);
        QCOMPARE(dlg.computerName(), "PC-1");
        dlg.close();
    }
}

void TestOrbeckDlg::aboutBoxFromContextMenu()
{
    TempStore temp;
    COrbeckDlg dlg(temp.store());
    QCOMPARE(dlg.contextMenuPolicy(), Qt::ActionsContextMenu);
    // The settings come first, About last.
    QCOMPARE(dlg.actions().size(), 2);
    QCOMPARE(dlg.actions().constFirst()->objectName(), "settingsAction");
    QCOMPARE(dlg.actions().constFirst()->text(), "设置(&S)...");
    QAction* about = dlg.actions().constLast();
    QCOMPARE(about->text(), "关于 Orbeck(&A)...");

    QString caption;
    QString text;
    // Queued before trigger(), which doesn't return until the box is closed; the callback runs in
    // the box's event loop. If no box is open, both strings stay empty and the comparisons fail.
    QTimer::singleShot(0, [&caption, &text] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        caption = box->windowTitle();
        if (auto* label = box->findChild<QLabel*>("aboutText"))
            text = label->text();
        box->close();
    });
    about->trigger();
    QCOMPARE(caption, "关于 Ambrel");
    // The version comes from the build's project version, filled into the table's text.
    QCOMPARE(text, QString("Ambrel, " ORBECK_VERSION "版\n版权所有 © 2026 Tarnoc"));
}

void TestOrbeckDlg::learnMoreOpensProductPage_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");
    // A configured InfoUrl is opened as it stands; without one, the window falls back to the page
    // installed with the program.
    QTest::newRow("setting") << QByteArray("[Settings]\nInfoUrl=https://ambrel.example/info\n")
                             << "https://ambrel.example/info";
    QTest::newRow("shipped page") << QByteArray() << "product.html";
}

void TestOrbeckDlg::learnMoreOpensProductPage()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    UrlCatcher catcher;
    TempStore temp(file);
    COrbeckDlg dlg(temp.store());
    QTest::mouseClick(dlg.findChild<QPushButton*>("learnMoreButton"), Qt::LeftButton);
    QCOMPARE(catcher.urls.size(), 1);
    const QUrl url = catcher.urls.constFirst();
    if (expected == "product.html") {
        // Where the shipped page lies depends on the installation, so the test checks that the URL
        // leads to an existing local file and compares just its name.
        QVERIFY2(url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile(),
                 qPrintable(url.toString()));
        QVERIFY(url.fileName() == expected);
    } else {
        QCOMPARE(url.toString(), expected);
    }
}

void TestOrbeckDlg::learnMoreWithoutBrowserSaysWhere_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown");
    QTest::newRow("setting") << QByteArray("[Settings]\nInfoUrl=https://ambrel.example/info\n")
                             << "https://ambrel.example/info";
    QTest::newRow("shipped page") << QByteArray() << "/product.html";
}

// No handler is set and no browser can be found: the page can't be opened.
void TestOrbeckDlg::learnMoreWithoutBrowserSaysWhere()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    const QByteArray path = qgetenv("PATH");
    // Runs on every way out, including the early return of a failed check, so later tests get
    // their PATH back.
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
    const QTemporaryDir noPrograms;
    // An empty directory as the whole PATH means that no program for opening URLs can be found by
    // name.
    qputenv("PATH", noPrograms.path().toLocal8Bit());
    // Qt may also take a browser from these variables, so an emptied PATH is not enough.
    for (const char* name : {"BROWSER", "DEFAULT_BROWSER"})
        qunsetenv(name);
    MessageRecorder recorder;
    TempStore temp(file);
    COrbeckDlg dlg(temp.store());
    QTest::mouseClick(dlg.findChild<QPushButton*>("learnMoreButton"), Qt::LeftButton);
    QCOMPARE(recorder.messages().size(), 1);
    const MessageRecorder::Message message = recorder.messages().constFirst();
    QCOMPARE(message.icon, MessageIcon::Exclamation);
    // The closing quote is part of the search: the quoted address must end with shown, so
    // "/product.html”" accepts any directory before it but nothing after the file name.
    QVERIFY2(message.text.startsWith("无法打开“") && message.text.contains(shown + "”"),
             qPrintable(message.text));
}

void TestOrbeckDlg::minimizedIconOrigin_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("icon");
    QTest::addColumn<QPoint>("origin");
    // Every expected value here equals (spare + 1) / 2 in integer division, with spare being
    // client minus icon: 10 gives 5 and 20 gives 10.
    QTest::newRow("even spare") << QSize(42, 52) << QSize(32, 32) << QPoint(5, 10);
    // Spare is 5 both ways, and (5 + 1) / 2 = 3 leaves 3 pixels before the icon and 2 after it.
    QTest::newRow("odd spare: wider left margin") << QSize(37, 37) << QSize(32, 32) << QPoint(3, 3);
    QTest::newRow("no spare") << QSize(32, 32) << QSize(32, 32) << QPoint(0, 0);
    // Spare is -5 and -6. Division rounds towards zero, so -4 / 2 and -5 / 2 both give -2.
    QTest::newRow("smaller than icon") << QSize(27, 26) << QSize(32, 32) << QPoint(-2, -2);
    // Spare is -1, and (-1 + 1) / 2 = 0, so the icon isn't moved out of the client area for a
    // single pixel.
    QTest::newRow("one pixel short") << QSize(31, 31) << QSize(32, 32) << QPoint(0, 0);
}

void TestOrbeckDlg::minimizedIconOrigin()
{
    QFETCH(QSize, client);
    QFETCH(QSize, icon);
    // The leading :: is needed: inside the class the plain name means this test method, which
    // hides the free function under test.
    QTEST(::minimizedIconOrigin(client, icon), "origin");
}

QTEST_MAIN(TestOrbeckDlg)
#include "tst_orbeckdlg.moc"
