#include "clippedwidgets.h"
#include "core/strings/stringtable.h"
#include "fakenetwork.h"
#include "gui/app/orbeckdlg.h"
#include "gui/app/statusline.h"
#include "gui/list/addcomputerdialog.h"
#include "gui/list/computerlistdialog.h"
#include "gui/list/scandialog.h"
#include "messagerecorder.h"
#include "tempstore.h"
#include "whenshown.h"
#include "windowsleft.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QTest>

using namespace std::chrono_literals;
Q_DECLARE_METATYPE(OnlineStatus)
Q_DECLARE_METATYPE(WaitOutcome)
Q_DECLARE_METATYPE(PowerOnResult)

namespace {

QString lineOf(const COrbeckDlg& dlg)
{
    return dlg.findChild<StatusLine*>()->text();
}

ScannedDevice device(const char* address, const MacAddress& mac, const QString& host)
{
    ScannedDevice found;
    found.address = address;
    found.mac = mac;
    found.hostName = host;
    return found;
}

const MacAddress kListedMac{0x02, 0x00, 0x5E, 0x00, 0x53, 0x01};
const MacAddress kNewMac{0x02, 0x00, 0x5E, 0x00, 0x53, 0xAB};

} // namespace

// The status line, alone and in the main window, and adding a computer found on the network, with
// the network stood in for: nothing here reaches a real one.
class TestStatusLine : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void showsTheChosenComputersStatus_data();
    void showsTheChosenComputersStatus();
    void asksOnlyWhileVisible_data();
    void asksOnlyWhileVisible();
    void idleWindowSweepsOnce_data();
    void idleWindowSweepsOnce();
    void waitsAfterALocalWake_data();
    void waitsAfterALocalWake();
    void remotePressWithoutABox_data();
    void remotePressWithoutABox();
    void windowGoesWhileWaiting();
    void dropsAnAnswerForAnotherComputer();
    void pressOutcomeHoldsUntilRestart_data();
    void pressOutcomeHoldsUntilRestart();
    void linesFitAtLargeFonts();
    void addsAComputerFoundOnTheNetwork();
    void scanDialogEndsItsScan();
    void scanOffersOnlyNewDevices();
};

void TestStatusLine::cleanup()
{
    QApplication::setFont(QFont());
    ORBECK_VERIFY_NO_WINDOW_LEFT();
}

void TestStatusLine::showsTheChosenComputersStatus_data()
{
    QTest::addColumn<OnlineStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("online") << OnlineStatus::Online << "在线";
    QTest::newRow("offline") << OnlineStatus::Offline << "离线";
    QTest::newRow("unknown") << OnlineStatus::Unknown << "未知";
}

void TestStatusLine::showsTheChosenComputersStatus()
{
    QFETCH(OnlineStatus, status);
    QFETCH(QString, text);
    FakeNetworkWatcher watcher;
    watcher.setStatus(status);
    TempStore temp(storeText({"A,01-23-45-67-89-AF,", "B,01-23-45-67-89-B0,"}));
    COrbeckDlg dlg(temp.store(), watcher);
    QCOMPARE(dlg.findChild<QLabel*>("statusCaption")->text(), "状态：");
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTRY_VERIFY(!watcher.asked().isEmpty());
    QTRY_COMPARE(lineOf(dlg), text);
    QCOMPARE(watcher.asked().constFirst(), "A");
    // Asked off the window's thread.
    QVERIFY(!watcher.threads().contains(QThread::currentThread()));

    // Another choice is asked about at once.
    auto* combo = dlg.findChild<QComboBox*>("computerCombo");
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    QTRY_COMPARE(watcher.asked().constLast(), "B");
}

void TestStatusLine::asksOnlyWhileVisible_data()
{
    QTest::addColumn<bool>("minimise");
    QTest::newRow("hidden") << false;
    QTest::newRow("minimised") << true;
}

void TestStatusLine::asksOnlyWhileVisible()
{
    QFETCH(bool, minimise);
    FakeNetworkWatcher watcher;
    TempStore temp(storeText({"A,01-23-45-67-89-AF,"}));
    COrbeckDlg dlg(temp.store(), watcher);
    QTest::qWait(100);
    QVERIFY(watcher.asked().isEmpty());
    dlg.show();
    // The first expose must have come: one arriving after the minimise shows the window's
    // contents again (Qt takes it for the window coming back), and the line would rightly ask.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTRY_VERIFY(!watcher.asked().isEmpty());
    if (minimise)
        dlg.showMinimized();
    else
        dlg.hide();
    const qsizetype asked = watcher.asked().size();
    QTest::qWait(int(StatusLine::kStatusInterval.count()) + 500);
    QCOMPARE(watcher.asked().size(), asked);

    // Back in sight, it asks again at once.
    if (minimise)
        dlg.showNormal();
    else
        dlg.show();
    QTRY_COMPARE_WITH_TIMEOUT(watcher.asked().size(), asked + 1, 2000);
    dlg.hide();
}

void TestStatusLine::idleWindowSweepsOnce_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("computer absent") << false;
    QTest::newRow("computer present") << true;
}

// The real network, from inside namespaces of the test with one /24 up: an idle window sweeps
// the subnet once when it opens, and over the refreshes after that asks only about the computer
// it shows. Every ARP request and datagram that reaches the other side is counted.
void TestStatusLine::idleWindowSweepsOnce()
{
    QFETCH(bool, present);
    ORBECK_NETNS_PAIR(pair);
    QVERIFY(pair.change({"-n", pair.sender(), "link", "set", "wsa1", "down"}));
    const std::optional<MacAddress> live = NetnsPair::hardwareAddress(pair.receiver(), "wrb0");
    QVERIFY(live);
    const std::unique_ptr<FrameCapture> capture = FrameCapture::openIn(pair.receiver());
    QVERIFY(capture);
    const QString mac = present ? formatMacAddress(*live) : "02-00-5E-00-53-01";
    TempStore temp(storeText({"PC," + mac + ","}));
    NetnsNetworkWatcher watcher(pair.sender());
    COrbeckDlg dlg(temp.store(), watcher);
    const auto start = std::chrono::steady_clock::now();
    dlg.show();
    QTRY_COMPARE_WITH_TIMEOUT(lineOf(dlg), present ? "在线" : "离线", 20000);
    // Two more refreshes at least, each of which would have swept again.
    QTest::qWait(2 * int(StatusLine::kStatusInterval.count()) + 1000);
    dlg.hide();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);

    const FrameCapture::Seen seen = capture->take();
    QCOMPARE(seen.dropped, 0);
    QHash<QByteArray, int> asked;
    for (const QByteArray& target : seen.arpTargets)
        ++asked[target];
    // One sweep: the kernel asks for each silent address at most three times.
    for (auto it = asked.cbegin(); it != asked.cend(); ++it)
        QVERIFY2(it.value() <= 3,
                 qPrintable(it.key() + " asked " + QByteArray::number(it.value())));
    QVERIFY(seen.arpTargets.size() <= 3 * 253);
    // Only the live host ever resolves; it gets the sweep's probe and at most one a refresh.
    QVERIFY(seen.ipv4Destinations.count("192.0.2.2") == seen.ipv4Destinations.size());
    QVERIFY2(seen.ipv4Destinations.size() <= 2 + seconds / StatusLine::kStatusInterval,
             qPrintable(QString::number(seen.ipv4Destinations.size())));
}

void TestStatusLine::waitsAfterALocalWake_data()
{
    QTest::addColumn<WaitOutcome>("outcome");
    QTest::addColumn<QString>("text");
    QTest::newRow("awake") << WaitOutcome{WaitResult::Online, 37400ms, "192.0.2.2"}
                           << "已开机（用时 37 秒）";
    QTest::newRow("timed out") << WaitOutcome{WaitResult::TimedOut, 120000ms, {}}
                               << "等待超时：120 秒内未开机";
}

void TestStatusLine::waitsAfterALocalWake()
{
    QFETCH(WaitOutcome, outcome);
    QFETCH(QString, text);
    MessageRecorder recorder;
    Journal journal;
    FakePacketSender sender(journal, {"192.0.2.1"});
    FakeHttpPoster poster(journal);
    FakeNetworkWatcher watcher;
    watcher.setStatus(OnlineStatus::Offline);
    watcher.setWaitOutcome(outcome);
    QSemaphore gate;
    watcher.holdUntil(&gate);
    TempStore temp(storeText({"PC,01-23-45-67-89-AF,"}));
    COrbeckDlg dlg(temp.store(), sender, poster, watcher);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTRY_COMPARE(lineOf(dlg), "离线");

    QTest::mouseClick(dlg.findChild<QPushButton*>("powerOnButton"), Qt::LeftButton);
    QCOMPARE(sender.sent().size(), 1);
    QTRY_COMPARE(lineOf(dlg), "正在等待开机…（1 秒）");
    QCOMPARE(watcher.waitedFor(), QStringList{"01-23-45-67-89-AF"});
    QCOMPARE(watcher.waitLimit(), 120000ms);
    gate.release();
    QTRY_COMPARE(lineOf(dlg), text);
    // The outcome stays while the status goes on being refreshed underneath.
    const qsizetype asked = watcher.asked().size();
    QTest::qWait(int(StatusLine::kStatusInterval.count()) + 300);
    QCOMPARE(lineOf(dlg), text);
    QCOMPARE(watcher.asked().size(), asked);
}

void TestStatusLine::remotePressWithoutABox_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("warned");
    QTest::newRow("no answer") << QByteArray() << false << "服务无应答" << true;
    QTest::newRow("cut off before a word") << QByteArray("SUCC") << false << "服务无应答" << true;
    QTest::newRow("another word") << QByteArray("BUSY") << true << "服务返回未知结果" << false;
}

// The line tells how the press went; no answer at all also gets a warning naming the service
// and the reason.
void TestStatusLine::remotePressWithoutABox()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, answered);
    QFETCH(QString, text);
    QFETCH(bool, warned);
    MessageRecorder recorder;
    Journal journal;
    FakePacketSender sender(journal, {});
    FakeHttpPoster poster(journal, reply);
    if (!answered)
        poster.failAfterReply();
    FakeNetworkWatcher watcher;
    TempStore temp(storeText({"Boxed,01-23-45-67-89-AF,ABC123"},
                             "[Settings]\nServiceHost=power.example:8080\n"));
    COrbeckDlg dlg(temp.store(), sender, poster, watcher);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::mouseClick(dlg.findChild<QPushButton*>("powerOnButton"), Qt::LeftButton);
    QTRY_COMPARE(lineOf(dlg), text);
    const QList<MessageRecorder::Message> warning{
        {"开机服务 http://power.example:8080 没有应答：等待应答超时", MessageIcon::Exclamation}};
    QCOMPARE(recorder.messages(), warned ? warning : QList<MessageRecorder::Message>{});
    QVERIFY(watcher.waitedFor().isEmpty());
}

// Closing the window stops the wait and joins its thread: nothing runs on afterwards.
void TestStatusLine::windowGoesWhileWaiting()
{
    MessageRecorder recorder;
    Journal journal;
    FakePacketSender sender(journal, {"192.0.2.1"});
    FakeHttpPoster poster(journal);
    FakeNetworkWatcher watcher;
    QSemaphore gate;
    watcher.holdUntil(&gate);
    TempStore temp(storeText({"PC,01-23-45-67-89-AF,"}));
    {
        COrbeckDlg dlg(temp.store(), sender, poster, watcher);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(dlg.findChild<QPushButton*>("powerOnButton"), Qt::LeftButton);
        QTRY_COMPARE(watcher.active(), 1);
    }
    QCOMPARE(watcher.active(), 0);
}

// The answer comes after the user chose another computer: it is not shown as the new one's.
void TestStatusLine::dropsAnAnswerForAnotherComputer()
{
    FakeNetworkWatcher watcher;
    watcher.setStatus(OnlineStatus::Online);
    TempStore temp(storeText({"A,01-23-45-67-89-AF,", "B,01-23-45-67-89-B0,"}));
    QString chosen = "A";
    Journal journal;
    FakeHttpPoster poster(journal);
    StatusLine line(temp.store(), watcher, &poster, [&] { return chosen; });
    line.show();
    // Chosen anew before the answer about A is back on the window's thread.
    chosen = "B";
    QTRY_COMPARE(watcher.asked(), QStringList{"A"});
    QTest::qWait(300);
    QCOMPARE(line.text(), "未知");

    line.restart();
    QTRY_COMPARE(line.text(), "在线");
    QCOMPARE(watcher.asked(), (QStringList{"A", "B"}));
}

void TestStatusLine::pressOutcomeHoldsUntilRestart_data()
{
    QTest::addColumn<PowerOnResult>("result");
    QTest::addColumn<QString>("text"); // empty: the line goes on with the status
    QTest::newRow("no answer") << PowerOnResult::ExchangeFailed << "服务无应答";
    QTest::newRow("another word") << PowerOnResult::ServiceOther << "服务返回未知结果";
    QTest::newRow("success, told in a box") << PowerOnResult::ServiceSuccess << "";
    QTest::newRow("error, told in a box") << PowerOnResult::ServiceError << "";
}

// What a press did stays on the line over the refreshes; a new choice ends it at once. The
// computer has no SN, so that its status comes from the stand-in network (one behind a box is
// asked about through the service: see tst_servicestatusline).
void TestStatusLine::pressOutcomeHoldsUntilRestart()
{
    QFETCH(PowerOnResult, result);
    QFETCH(QString, text);
    FakeNetworkWatcher watcher;
    watcher.setStatus(OnlineStatus::Offline);
    TempStore temp(storeText({"Boxed,01-23-45-67-89-AF,"}));
    Journal journal;
    FakeHttpPoster poster(journal);
    StatusLine line(temp.store(), watcher, &poster, [] { return QStringLiteral("Boxed"); });
    line.show();
    QTRY_COMPARE(line.text(), "离线");

    PowerOnOutcome outcome;
    outcome.result = result;
    line.showPress(outcome);
    line.refresh();
    if (text.isEmpty()) {
        QTRY_COMPARE(watcher.asked().size(), 2);
        QCOMPARE(line.text(), "离线");
        return;
    }
    QCOMPARE(line.text(), text);
    QTest::qWait(300);
    QCOMPARE(watcher.asked().size(), 1);
    QCOMPARE(line.text(), text);

    line.restart();
    QTRY_COMPARE(line.text(), "离线");
    QCOMPARE(watcher.asked().size(), 2);
}

void TestStatusLine::linesFitAtLargeFonts()
{
    for (int points : {9, 16, 28}) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
        MessageRecorder recorder;
        Journal journal;
        FakePacketSender sender(journal, {"192.0.2.1"});
        FakeHttpPoster poster(journal);
        FakeNetworkWatcher watcher;
        watcher.setWaitOutcome({WaitResult::TimedOut, 120000ms, {}});
        TempStore temp(storeText({"一台名字很长的电脑,01-23-45-67-89-AF,"}));
        COrbeckDlg dlg(temp.store(), sender, poster, watcher);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(dlg.findChild<QPushButton*>("powerOnButton"), Qt::LeftButton);
        QTRY_COMPARE(lineOf(dlg), "等待超时：120 秒内未开机");
        // The window grows to the longer line once its layout and the window system have caught
        // up, which on a busy machine takes more than one pass of the event loop.
        QStringList clipped;
        QTRY_VERIFY2(
            (clipped = clippedWidgets(dlg)).isEmpty(),
            qPrintable(QStringLiteral("%1 clipped at %2 pt").arg(clipped.join(u", ")).arg(points)));
        dlg.close();

        CComputerListDialog editor(temp.store(), watcher);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* button = editor.findChild<QPushButton*>("addFromNetworkButton");
        QCOMPARE(button->text(), "从网络添加...");
        QVERIFY2(button->width() >= button->sizeHint().width(),
                 qPrintable(QString::number(points)));
        editor.close();
    }
}

void TestStatusLine::addsAComputerFoundOnTheNetwork()
{
    FakeNetworkWatcher watcher;
    ScanResult result;
    result.networkUp = true;
    result.devices = {device("192.0.2.2", kListedMac, "nas.example"),
                      device("192.0.2.9", kNewMac, "desk.example")};
    watcher.setScanResult(result);
    TempStore temp(storeText({"Listed,02-00-5E-00-53-01,"}));
    CComputerListDialog editor(temp.store(), watcher);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    // Add comes right before it in the tab order, Import right after.
    auto* button = editor.findChild<QPushButton*>("addFromNetworkButton");
    QCOMPARE(editor.findChild<QPushButton*>("addButton")->nextInFocusChain(), button);
    QCOMPARE(button->nextInFocusChain(), editor.findChild<QPushButton*>("importButton"));

    QStringList rows;
    QString progress;
    QString name;
    QString mac;
    QPointer<QTimer> watch = whenShown<CScanDialog>([&](CScanDialog* scan) {
        QTRY_VERIFY(!scan->isScanning());
        auto* list = scan->findChild<QTableWidget*>("deviceList");
        for (int row = 0; row < list->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < list->columnCount(); ++column)
                cells << list->item(row, column)->text();
            rows << cells.join('|');
        }
        auto* bar = scan->findChild<QProgressBar*>("scanProgress");
        progress = QString("%1/%2").arg(bar->value()).arg(bar->maximum());
        list->selectRow(1);
        whenShown<CAddComputerDialog>([&](CAddComputerDialog* entry) {
            name = entry->findChild<QLineEdit*>("nameLineEdit")->text();
            mac = entry->findChild<QLineEdit*>("macLineEdit")->text();
            QTest::mouseClick(entry->findChild<QPushButton*>("okButton"), Qt::LeftButton);
        });
        QTest::keyClick(list, Qt::Key_Return);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    delete watch;

    QCOMPARE(watcher.scannedWith().size(), 1);
    QCOMPARE(rows, (QStringList{"192.0.2.2|02-00-5E-00-53-01|nas.example|是（Listed）",
                                "192.0.2.9|02-00-5E-00-53-AB|desk.example|"}));
    QCOMPARE(progress, "1/1");
    QCOMPARE(name, "desk.example");
    QCOMPARE(mac, "02-00-5E-00-53-AB");
    auto* list = editor.findChild<QTableWidget*>("computerList");
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(list->item(1, 0)->text(), "desk.example");
    QCOMPARE(list->item(1, 1)->text(), "02-00-5E-00-53-AB");
    editor.reject();
}

// A device the list has already is shown, greyed, and cannot be chosen by any road.
void TestStatusLine::scanOffersOnlyNewDevices()
{
    FakeNetworkWatcher watcher;
    ScanResult result;
    result.networkUp = true;
    result.devices = {device("192.0.2.2", kListedMac, "nas.example"),
                      device("192.0.2.9", kNewMac, "desk.example")};
    watcher.setScanResult(result);
    CScanDialog scan(watcher, {{"Listed", "02-00-5E-00-53-01", ""}});
    scan.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scan));
    QTRY_VERIFY(!scan.isScanning());
    auto* list = scan.findChild<QTableWidget*>("deviceList");
    auto* add = scan.findChild<QPushButton*>("addButton");
    QCOMPARE(list->rowCount(), 2);
    for (int column = 0; column < list->columnCount(); ++column) {
        const QTableWidgetItem* listed = list->item(0, column);
        QVERIFY(!(listed->flags() & (Qt::ItemIsEnabled | Qt::ItemIsSelectable)));
        QCOMPARE(listed->toolTip(), "已在列表中（Listed），无需再添加。");
        QVERIFY(list->item(1, column)->flags() & Qt::ItemIsSelectable);
    }
    // The first device not listed is the one offered.
    QCOMPARE(list->selectionModel()->selectedRows().value(0).row(), 1);
    QVERIFY(add->isEnabled());

    // Even selected by the program, a listed device is not added: not by Add, Enter or a double
    // click.
    list->selectRow(0);
    QVERIFY(!add->isEnabled());
    add->click();
    QTest::keyClick(list, Qt::Key_Return);
    emit list->cellDoubleClicked(0, 0);
    QVERIFY(scan.isVisible());

    // Everything listed: nothing is offered.
    const ComputerList both{{"Listed", "02-00-5E-00-53-01", ""}, {"Desk", "02-00-5E-00-53-AB", ""}};
    CScanDialog all(watcher, both);
    all.show();
    QVERIFY(QTest::qWaitForWindowExposed(&all));
    QTRY_VERIFY(!all.isScanning());
    QVERIFY(all.findChild<QTableWidget*>("deviceList")->selectionModel()->selectedRows().isEmpty());
    QVERIFY(!all.findChild<QPushButton*>("addButton")->isEnabled());
    all.close();
    scan.close();
}

// Cancel during a scan stops it; the scan's thread does not outlive the dialog.
void TestStatusLine::scanDialogEndsItsScan()
{
    FakeNetworkWatcher watcher;
    QSemaphore gate;
    watcher.holdUntil(&gate);
    {
        CScanDialog scan(watcher, {});
        scan.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scan));
        QTRY_COMPARE(watcher.active(), 1);
        QVERIFY(!scan.findChild<QPushButton*>("addButton")->isEnabled());
        QVERIFY(!scan.findChild<QPushButton*>("rescanButton")->isEnabled());
        QTest::mouseClick(scan.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        QCOMPARE(watcher.active(), 0);
        QCOMPARE(scan.result(), int(QDialog::Rejected));
    }
    // Without a network, the dialog says so.
    watcher.holdUntil(nullptr);
    CScanDialog scan(watcher, {});
    scan.show();
    QTRY_COMPARE(scan.findChild<QLabel*>("scanState")->text(), "没有可用的本地网络。");
    scan.close();
}

QTEST_MAIN(TestStatusLine)
#include "tst_statusline.moc"
