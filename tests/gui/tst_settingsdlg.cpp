/*
 * Drives the settings dialog through its widgets and compares the outcome with the settings file
 * read afresh. Each row writes a small file, opens the dialog on it, edits fields and clicks OK or
 * Cancel; then it checks the dialog's result, any recorded message and what is stored. The file is
 * looked at in two ways, as raw text and through the program's own readers, because an entry may
 * be absent or unreadable and still have a value in use. The last test reaches the dialog through
 * the main window's action instead of building it directly.
 */
#include "core/settings/appsettings.h"
#include "core/strings/stringtable.h"
#include "gui/app/orbeckdlg.h"
#include "gui/app/settingsdlg.h"
#include "messagerecorder.h"
#include "tempstore.h"
#include "whenshown.h"
#include "windowsleft.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using Message = MessageRecorder::Message;

// The settings dialog: it shows what is stored, stores only what the shared checks take, and a
// refused value leaves the file untouched.
class TestSettingsDlg : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each data row, so a window left behind is reported against the row
    // that left it.
    void cleanup() { ORBECK_VERIFY_NO_WINDOW_LEFT(); }
    void showsStoredValues_data();
    void showsStoredValues();
    void okChecksAndStores_data();
    void okChecksAndStores();
    void okStoresIPv6_data();
    void okStoresIPv6();
    void cancelStoresNothing_data();
    void cancelStoresNothing();
    void openedFromContextMenu();
};

namespace {

// The three lookups below go by object name and give null when no child has that name and type;
// showsStoredValues is where they are checked for null.
QLineEdit* serviceEdit(QWidget& dlg)
{
    return dlg.findChild<QLineEdit*>("serviceHostLineEdit");
}

QLineEdit* portEdit(QWidget& dlg)
{
    return dlg.findChild<QLineEdit*>("wakePortLineEdit");
}

QCheckBox* ipv6Box(QWidget& dlg)
{
    return dlg.findChild<QCheckBox*>("wakeIPv6CheckBox");
}

// The "WakeIPv6" value as it stands in the file, not as the program reads it.
QString storedIPv6(const TempStore& temp)
{
    // Read as text, so "true" and "1" stay distinct although both mean on; an absent entry comes
    // back empty.
    return temp.reopen()->getProfileString(kSettingsSection, kWakeIPv6Entry);
}

} // namespace

void TestSettingsDlg::showsStoredValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("ipv6");
    QTest::newRow("nothing set") << QByteArray() << ""
                                 << "9" << false;
    QTest::newRow("both set") << QByteArray(
                                     "[Settings]\nServiceHost=https://relay.lan\nWakePort=7\n")
                              << "https://relay.lan"
                              << "7" << false;
    // 99999 is above 65535, so the field shows 9, the same port as with no entry at all.
    QTest::newRow("unreadable port shows what is used")
        << QByteArray("[Settings]\nWakePort=99999\n") << ""
        << "9" << false;
    QTest::newRow("IPv6 on") << QByteArray("[Settings]\nWakeIPv6=1\n") << ""
                             << "9" << true;
    QTest::newRow("IPv6 on, written as true") << QByteArray("[Settings]\nWakeIPv6=true\n") << ""
                                              << "9" << true;
    QTest::newRow("IPv6 off") << QByteArray("[Settings]\nWakeIPv6=0\n") << ""
                              << "9" << false;
    // "yes" is not one of the spellings read as on, so the box is clear, as with no entry.
    QTest::newRow("unreadable IPv6 shows what is used")
        << QByteArray("[Settings]\nWakeIPv6=yes\n") << ""
        << "9" << false;
}

void TestSettingsDlg::showsStoredValues()
{
    QFETCH(QByteArray, file);
    TempStore temp(file);
    CSettingsDlg dlg(temp.store());
    QVERIFY(serviceEdit(dlg) && portEdit(dlg) && ipv6Box(dlg));
    // QTEST compares with the current row's column of that name, so the expected values need no
    // QFETCH.
    QTEST(serviceEdit(dlg)->text(), "service");
    QTEST(portEdit(dlg)->text(), "port");
    QTEST(ipv6Box(dlg)->isChecked(), "ipv6");
    QCOMPARE(dlg.windowTitle(), "设置");
}

void TestSettingsDlg::okChecksAndStores_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message"); // empty: taken
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("storedService");
    QTest::addColumn<int>("storedPort");
    // The blanks around the address are typed in but must not reach the file.
    QTest::newRow("https and a port") << " https://relay.example.org:8443 "
                                      << "4009"
                                      << ""
                                      << ""
                                      << "https://relay.example.org:8443" << 4009;
    QTest::newRow("host:port as before") << "relay.lan:8080"
                                         << "9"
                                         << ""
                                         << ""
                                         << "relay.lan:8080" << 9;
    QTest::newRow("empty clears the service") << ""
                                              << "9"
                                              << ""
                                              << ""
                                              << "" << 9;
    // Refused rows expect old.lan and 7, the values the file starts with, and a message that ends
    // with the rejected text.
    QTest::newRow("path refused")
        << "http://relay.lan/pc/do_zelWakeup"
        << "9"
        << "开机服务地址只能写主机名和端口，不能带路径：http://relay.lan/pc/do_zelWakeup"
        << "serviceHostLineEdit"
        << "old.lan" << 7;
    QTest::newRow("scheme refused")
        << "mqtt://relay.lan"
        << "9"
        << "开机服务地址只能以 http:// 或 https:// 开头：mqtt://relay.lan"
        << "serviceHostLineEdit"
        << "old.lan" << 7;
    // relay.lan would be accepted by itself, yet old.lan stays: one refused field keeps the other
    // from being stored too.
    QTest::newRow("port refused") << "relay.lan"
                                  << "70000"
                                  << "唤醒端口必须是 1 到 65535 之间的整数：70000"
                                  << "wakePortLineEdit"
                                  << "old.lan" << 7;
    QTest::newRow("port not a number") << "relay.lan"
                                       << "nine"
                                       << "唤醒端口必须是 1 到 65535 之间的整数：nine"
                                       << "wakePortLineEdit"
                                       << "old.lan" << 7;
}

void TestSettingsDlg::okChecksAndStores()
{
    QFETCH(QString, service);
    QFETCH(QString, port);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // Both values differ from those of every accepted row, so a store that did not happen cannot
    // pass for one that did. WakeIPv6 is left out for the same reason.
    TempStore temp("[Settings]\nServiceHost=old.lan\nWakePort=7\n");
    const QByteArray before = temp.fileContent();
    MessageRecorder recorder;
    CSettingsDlg dlg(temp.store());
    dlg.show();
    // The focus check further down needs an active window: focusWidget() is null while no widget
    // of the application has the focus.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    serviceEdit(dlg)->setText(service);
    portEdit(dlg)->setText(port);
    // Switched on in every row, so that the IPv6 setting also shows whether OK stored anything.
    ipv6Box(dlg)->setChecked(true);

    QTest::mouseClick(dlg.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    if (message.isEmpty()) {
        QVERIFY(recorder.messages().isEmpty());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
    } else {
        // A refusal gives exactly one message, leaves the dialog open with the focus in the field
        // to correct, and keeps the file the same byte for byte.
        QCOMPARE(recorder.messages(), (QList<Message>{{message, MessageIcon::Exclamation}}));
        QVERIFY(dlg.isVisible());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(temp.fileContent(), before);
    }
    const std::unique_ptr<ProfileStore> stored = temp.reopen();
    QTEST(serviceHost(*stored), "storedService");
    QTEST(wakePort(*stored), "storedPort");
    // The file began without the entry, so this reads true only where OK was accepted.
    QCOMPARE(wakeIPv6(*stored), message.isEmpty());
    dlg.close();
}

// The box, pressed or not, reaches the file as 1 or 0 on OK; a value left as it was is not
// rewritten, so a hand-written one stays as the user wrote it.
void TestSettingsDlg::okStoresIPv6_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("click");
    QTest::addColumn<QString>("stored");
    QTest::newRow("absent, switched on") << QByteArray() << true << "1";
    // Empty means no entry: OK on an untouched box does not add a 0.
    QTest::newRow("absent, left off") << QByteArray() << false << "";
    QTest::newRow("off, switched on") << QByteArray("[Settings]\nWakeIPv6=0\n") << true << "1";
    QTest::newRow("on, switched off") << QByteArray("[Settings]\nWakeIPv6=1\n") << true << "0";
    QTest::newRow("true, left on") << QByteArray("[Settings]\nWakeIPv6=true\n") << false << "true";
    // "yes" reads as off, so the box starts clear; one click sets it and "1" replaces the text.
    // Without the click, in the next row, "yes" stays.
    QTest::newRow("unreadable, switched on")
        << QByteArray("[Settings]\nWakeIPv6=yes\n") << true << "1";
    QTest::newRow("unreadable, left off")
        << QByteArray("[Settings]\nWakeIPv6=yes\n") << false << "yes";
}

void TestSettingsDlg::okStoresIPv6()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, click);
    TempStore temp(file);
    MessageRecorder recorder;
    CSettingsDlg dlg(temp.store());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    const bool before = ipv6Box(dlg)->isChecked();
    if (click)
        QTest::mouseClick(ipv6Box(dlg), Qt::LeftButton);
    // A click flips the box, and != says so for both cases. From WakeIPv6=1 with a click, true !=
    // true gives false, so the box is clear and "0" is stored; without a click the starting state
    // remains.
    QCOMPARE(ipv6Box(dlg)->isChecked(), before != click);

    QTest::mouseClick(dlg.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    QVERIFY(recorder.messages().isEmpty());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QTEST(storedIPv6(temp), "stored");
    // The program's reading must agree with the box even where the text was left alone: "true"
    // reads as on, "yes" as off.
    QCOMPARE(wakeIPv6(*temp.reopen()), before != click);
}

void TestSettingsDlg::cancelStoresNothing_data()
{
    // One row would gain a WakeIPv6 entry and the other would have its 1 changed to 0 if the click
    // were stored.
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("IPv6 absent") << QByteArray("[Settings]\nServiceHost=old.lan\n");
    QTest::newRow("IPv6 on") << QByteArray("[Settings]\nServiceHost=old.lan\nWakeIPv6=1\n");
}

void TestSettingsDlg::cancelStoresNothing()
{
    QFETCH(QByteArray, file);
    TempStore temp(file);
    const QByteArray before = temp.fileContent();
    CSettingsDlg dlg(temp.store());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // Both a text field and the box are changed before Cancel, so a write of either would show in
    // the byte comparison.
    serviceEdit(dlg)->setText("new.lan");
    QTest::mouseClick(ipv6Box(dlg), Qt::LeftButton);
    QTest::mouseClick(dlg.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(temp.fileContent(), before);
}

// The window's context menu opens it, beside About, and the next press uses what it stored.
void TestSettingsDlg::openedFromContextMenu()
{
    TempStore temp;
    COrbeckDlg window(temp.store());
    auto* action = window.findChild<QAction*>("settingsAction");
    QVERIFY(action);
    QVERIFY(window.actions().contains(action));
    bool shown = false;
    // Registered before the trigger, because shown is checked as soon as trigger() returns: the
    // callback has to run within that call. It edits the dialog and clicks OK, which closes it.
    whenShown<CSettingsDlg>([&shown](CSettingsDlg* dlg) {
        shown = true;
        serviceEdit(*dlg)->setText("https://relay.lan");
        QTest::mouseClick(dlg->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    action->trigger();
    QVERIFY(shown);
    // Read from a reopened store, so the address must have reached the file and not just the store
    // the window holds.
    QCOMPARE(serviceHost(*temp.reopen()), "https://relay.lan");
}

QTEST_MAIN(TestSettingsDlg)
#include "tst_settingsdlg.moc"
