/*
 * Checks which computers of an imported list may join the names already listed, and how many
 * entries count as unreadable. Rows give the listed names, the candidates and the accepted
 * entries, compared in order.
 */
#include "core/list/computerimport.h"

#include <QTest>

Q_DECLARE_METATYPE(ComputerEntry)

class TestComputerImport : public QObject
{
    Q_OBJECT
private slots:
    void importableComputers_data();
    void importableComputers();
    void countUnreadable();
};

void TestComputerImport::importableComputers_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<ComputerList>("candidates");
    QTest::addColumn<ComputerList>("accepted");
    const QString mac = "00-11-22-AA-BB-CC";
    QTest::newRow("none") << QStringList{} << ComputerList{} << ComputerList{};
    // Both spellings hold the digits 001122AABBCC, so both come out as mac, and B stays ahead of
    // A.
    QTest::newRow("readable MACs in the list's form, order kept")
        << QStringList{}
        << ComputerList{{"B", "00:11:22:aa:bb:cc", "AB12CD"}, {"A", "0011.22aa.bbcc", ""}}
        << ComputerList{{"B", mac, "AB12CD"}, {"A", mac, ""}};
    QTest::newRow("unreadable MAC and SN taken as they are")
        << QStringList{} << ComputerList{{"A", "00-11", "s n"}}
        << ComputerList{{"A", "00-11", "s n"}};
    // "pc" differs from the listed "PC" in case and "PC " by a trailing space, so only "A" is held
    // back.
    QTest::newRow("listed names stay out, compared exactly")
        << QStringList{"A", "PC"}
        << ComputerList{{"A", mac, ""}, {"pc", mac, ""}, {"PC ", mac, ""}, {"B", mac, ""}}
        << ComputerList{{"pc", mac, ""}, {"PC ", mac, ""}, {"B", mac, ""}};
    QTest::newRow("first of equal names wins")
        << QStringList{} << ComputerList{{"A", mac, "1"}, {"A", "00-11-22-33-44-55", "2"}}
        << ComputerList{{"A", mac, "1"}};
    // The first "A" has no MAC and is dropped without claiming its name, so the second "A" is
    // accepted.
    QTest::newRow("no name or no MAC: out, and the name stays free")
        << QStringList{} << ComputerList{{"", mac, ""}, {"A", "", ""}, {"A", mac, ""}}
        << ComputerList{{"A", mac, ""}};
    QTest::newRow("a comma in any field: out")
        << QStringList{}
        << ComputerList{{"A,1", mac, ""}, {"B", "00,11,22,AA,BB,CC", ""}, {"C", mac, "S,1"}}
        << ComputerList{};
}

void TestComputerImport::importableComputers()
{
    QFETCH(QStringList, listed);
    QFETCH(ComputerList, candidates);
    QTEST(::importableComputers(candidates, QSet<QString>(listed.cbegin(), listed.cend())),
          "accepted");
}

void TestComputerImport::countUnreadable()
{
    QCOMPARE(::countUnreadable({}), 0);
    // B counts for its two-group MAC and C for its nine-character SN. The empty SN of A does not
    // count, which leaves 2.
    QCOMPARE(::countUnreadable({{"A", "00-11-22-AA-BB-CC", ""},
                                {"B", "00-11", ""},
                                {"C", "00-11-22-AA-BB-CC", "toolongsn"},
                                {"D", "00-11-22-AA-BB-CC", "AB12CD"}}),
             2);
}

QTEST_GUILESS_MAIN(TestComputerImport)
#include "tst_computerimport.moc"
