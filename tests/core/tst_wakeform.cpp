/*
 * Feeds parseWakeForm both hand-written bodies and the output of makeWakeupForm, and compares the
 * sn and mac it finds. The first table fixes which fault each malformed body is reported as; the
 * second holds values that would be damaged if writer and reader disagreed on the encoding.
 * Neither value is checked for its meaning: a mac of "%zz" has to come back unchanged.
 */
#include "core/wake/wakeform.h"

#include <QTest>

Q_DECLARE_METATYPE(WakeFormFault)

// The power-on form in both directions: as the window writes it and as the relay reads it.
class TestWakeForm : public QObject
{
    Q_OBJECT
private slots:
    void formIsRead_data();
    void formIsRead();
    void writtenFormReadsBack_data();
    void writtenFormReadsBack();
};

void TestWakeForm::formIsRead_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<WakeFormFault>("fault");
    // The expected sn and mac are compared only when the fault is None; the other rows leave them
    // empty.
    QTest::addColumn<QString>("sn");
    QTest::addColumn<QString>("mac");
    QTest::newRow("the window's form")
        << QByteArray("sn=ABC123&mac=01-23-45-67-89-AF") << WakeFormFault::None << "ABC123"
        << "01-23-45-67-89-AF";
    // A plus sign reads as a space and %2B as a plus, so "A+B%2B12" becomes "A B+12". Hex digits
    // may be of either case, and the unknown field x is ignored.
    QTest::newRow("encoded, other order, extra field")
        << QByteArray("x=1&mac=01%3A23%3a45:67:89:AF&sn=A+B%2B12") << WakeFormFault::None
        << "A B+12"
        << "01:23:45:67:89:AF";
    QTest::newRow("missing sn") << QByteArray("mac=01-23-45-67-89-AF") << WakeFormFault::MissingSn
                                << ""
                                << "";
    QTest::newRow("empty sn") << QByteArray("sn=&mac=01-23-45-67-89-AF") << WakeFormFault::MissingSn
                              << ""
                              << "";
    QTest::newRow("missing mac") << QByteArray("sn=ABC123") << WakeFormFault::MissingMac << ""
                                 << "";
    // Both fields are absent, and the sn is the one reported.
    QTest::newRow("empty body") << QByteArray() << WakeFormFault::MissingSn << ""
                                << "";
    QTest::newRow("repeated sn") << QByteArray("sn=ABC123&mac=01-23-45-67-89-AF&sn=XYZ789")
                                 << WakeFormFault::RepeatedField << ""
                                 << "";
    // The second mac counts as a repeat although it has no value.
    QTest::newRow("repeated mac, second empty")
        << QByteArray("sn=ABC123&mac=1&mac=") << WakeFormFault::RepeatedField << ""
        << "";
    QTest::newRow("percent without digits")
        << QByteArray("sn=AB%G123&mac=1") << WakeFormFault::BadEncoding << ""
        << "";
    QTest::newRow("percent cut off at the end")
        << QByteArray("mac=1&sn=ABC12%4") << WakeFormFault::BadEncoding << ""
        << "";
    QTest::newRow("not UTF-8") << QByteArray("sn=%FF%FEC123&mac=1") << WakeFormFault::BadEncoding
                               << ""
                               << "";
    // These three bytes are valid UTF-8 for U+FEFF, so the mark is refused as such and not as a
    // broken sequence.
    QTest::newRow("byte-order mark before the sn")
        << QByteArray("sn=%EF%BB%BFABC123&mac=1") << WakeFormFault::BadEncoding << ""
        << "";
    QTest::newRow("byte-order mark inside the mac")
        << QByteArray("sn=ABC123&mac=01-23%EF%BB%BF-45-67-89-AF") << WakeFormFault::BadEncoding
        << ""
        << "";
}

void TestWakeForm::formIsRead()
{
    QFETCH(QByteArray, body);
    QFETCH(WakeFormFault, fault);
    QFETCH(QString, sn);
    QFETCH(QString, mac);
    WakeFormFault found = WakeFormFault::None;
    const std::optional<WakeForm> form = parseWakeForm(body, found);
    QCOMPARE(found, fault);
    // A form comes back exactly when there is no fault, never a half-filled one beside an error.
    QCOMPARE(form.has_value(), fault == WakeFormFault::None);
    if (form) {
        QCOMPARE(form->sn, sn);
        QCOMPARE(form->mac, mac);
    }
}

void TestWakeForm::writtenFormReadsBack_data()
{
    QTest::addColumn<QString>("sn");
    QTest::addColumn<QString>("mac");
    QTest::newRow("stored forms") << "ABC123"
                                  << "01-23-45-67-89-AF";
    // Written unescaped, "sn=A&B=C" would read as an sn of "A" and a separate field B.
    QTest::newRow("the form's own separators") << "A&B=C"
                                               << "01=23&45";
    QTest::newRow("spaces and plus signs") << " A+B "
                                           << "01 23+45";
    // If the writer left the percent signs alone, "%41" would come back as "A" and "%zz" would be
    // a BadEncoding.
    QTest::newRow("percent signs") << "%41%"
                                   << "%zz";
    QTest::newRow("kept as they are") << "*._-~"
                                      << "0123.4567.89af";
    // The second value is a surrogate pair in the QString and has to be written as one four-byte
    // UTF-8 sequence.
    QTest::newRow("Chinese and a supplementary character")
        << "序列号" << QString::fromUtf8("\U0001F600");
}

// Whatever the window writes, the relay reads as the same two values.
void TestWakeForm::writtenFormReadsBack()
{
    QFETCH(QString, sn);
    QFETCH(QString, mac);
    // Starts as a fault on purpose, so the check for None shows that parseWakeForm sets it on
    // success too.
    WakeFormFault fault = WakeFormFault::BadEncoding;
    const std::optional<WakeForm> form = parseWakeForm(makeWakeupForm(sn, mac), fault);
    QCOMPARE(fault, WakeFormFault::None);
    QVERIFY(form);
    QCOMPARE(form->sn, sn);
    QCOMPARE(form->mac, mac);
}

QTEST_GUILESS_MAIN(TestWakeForm)
#include "tst_wakeform.moc"
