#include "clirunner.h"
#include "magicpackets.h"
#include "netns.h"
#include "tempstore.h"

#include <memory>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

/// The words of the unit's ExecStart line, as systemd splits it before it fills in specifiers.
QStringList execStartWords(const QString& unitPath)
{
    QFile unit(unitPath);
    if (!unit.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList lines = QString::fromUtf8(unit.readAll()).split(u'\n');
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1StringView("ExecStart=")))
            return line.mid(10).split(QRegularExpression(QStringLiteral("\\s+")),
                                      Qt::SkipEmptyParts);
    }
    return {};
}

} // namespace

// The weekday wake timer's service, as the package ships it, run for an instance: its command
// line wakes the computer of that name, whatever the name holds.
class TestWakeSchedule : public QObject
{
    Q_OBJECT
private slots:
    void serviceWakesTheInstance_data();
    void serviceWakesTheInstance();
};

void TestWakeSchedule::serviceWakesTheInstance_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("hexMac");
    QTest::newRow("Chinese name") << "书房电脑" << QByteArray("0001069891AA");
    QTest::newRow("name with a space") << "书房 电脑" << QByteArray("0001069891BB");
    // "systemd-escape -- -x" gives "\x2dx", which %I turns back into "-x".
    QTest::newRow("name like an option") << "--to=192.0.2.9" << QByteArray("0001069891CC");
}

void TestWakeSchedule::serviceWakesTheInstance()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, hexMac);
    const QStringList words = execStartWords(QStringLiteral(ORBECK_WAKE_SERVICE_UNIT));
    QVERIFY2(!words.isEmpty(), ORBECK_WAKE_SERVICE_UNIT);
    QCOMPARE(words.first(), QStringLiteral(ORBECK_INSTALLED_CLI));
    QStringList arguments;
    for (const QString& word : words.mid(1))
        arguments << QString(word).replace(QLatin1StringView("%I"), name);

    ORBECK_NETNS_PAIR(netns);
    const std::unique_ptr<UdpReceiver> receiver = UdpReceiver::openIn(netns.receiver(), 9);
    QVERIFY(receiver);
    QString mac;
    for (qsizetype i = 0; i < hexMac.size(); i += 2)
        mac += (i ? "-" : "") + QString::fromLatin1(hexMac.mid(i, 2));
    const CliHome home(storeText({"其他,00-01-06-98-91-00,", name + u',' + mac + u','}));

    const CliRun run = home.run(arguments, netns.sender());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const std::optional<Datagram> datagram = receiver->receive(5000);
    QVERIFY(datagram);
    QCOMPARE(datagram->data, expectedMagicPacket(hexMac));
    QCOMPARE(datagram->destination, QByteArray("255.255.255.255"));
}

QTEST_GUILESS_MAIN(TestWakeSchedule)
#include "tst_wakeschedule.moc"
