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
    void cleanup() { ORBECK_VERIFY_NO_WINDOW_LEFT(); }
    void showsStoredValues_data();
    void showsStoredValues();
    void okChecksAndStores_data();
    void okChecksAndStores();
    void cancelStoresNothing();
    void openedFromContextMenu();
};

namespace {

QLineEdit* serviceEdit(QWidget& dlg)
{
    return dlg.findChild<QLineEdit*>("serviceHostLineEdit");
}

QLineEdit* portEdit(QWidget& dlg)
{
    return dlg.findChild<QLineEdit*>("wakePortLineEdit");
}

} // namespace

void TestSettingsDlg::showsStoredValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("port");
    QTest::newRow("nothing set") << QByteArray() << ""
                                 << "9";
    QTest::newRow("both set") << QByteArray(
                                     "[Settings]\nServiceHost=https://relay.lan\nWakePort=7\n")
                              << "https://relay.lan"
                              << "7";
    QTest::newRow("unreadable port shows what is used")
        << QByteArray("[Settings]\nWakePort=99999\n") << ""
        << "9";
}

void TestSettingsDlg::showsStoredValues()
{
    QFETCH(QByteArray, file);
    TempStore temp(file);
    CSettingsDlg dlg(temp.store());
    QVERIFY(serviceEdit(dlg) && portEdit(dlg));
    QTEST(serviceEdit(dlg)->text(), "service");
    QTEST(portEdit(dlg)->text(), "port");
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
    TempStore temp("[Settings]\nServiceHost=old.lan\nWakePort=7\n");
    const QByteArray before = temp.fileContent();
    MessageRecorder recorder;
    CSettingsDlg dlg(temp.store());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    serviceEdit(dlg)->setText(service);
    portEdit(dlg)->setText(port);

    QTest::mouseClick(dlg.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    if (message.isEmpty()) {
        QVERIFY(recorder.messages().isEmpty());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
    } else {
        QCOMPARE(recorder.messages(), (QList<Message>{{message, MessageIcon::Exclamation}}));
        QVERIFY(dlg.isVisible());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(temp.fileContent(), before);
    }
    const std::unique_ptr<ProfileStore> stored = temp.reopen();
    QTEST(serviceHost(*stored), "storedService");
    QTEST(wakePort(*stored), "storedPort");
    dlg.close();
}

void TestSettingsDlg::cancelStoresNothing()
{
    TempStore temp("[Settings]\nServiceHost=old.lan\n");
    const QByteArray before = temp.fileContent();
    CSettingsDlg dlg(temp.store());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    serviceEdit(dlg)->setText("new.lan");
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
    whenShown<CSettingsDlg>([&shown](CSettingsDlg* dlg) {
        shown = true;
        serviceEdit(*dlg)->setText("https://relay.lan");
        QTest::mouseClick(dlg->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    action->trigger();
    QVERIFY(shown);
    QCOMPARE(serviceHost(*temp.reopen()), "https://relay.lan");
}

QTEST_MAIN(TestSettingsDlg)
#include "tst_settingsdlg.moc"
