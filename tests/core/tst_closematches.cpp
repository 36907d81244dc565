/*
 * Holds closeMatches() to a table of typed words, each with the candidates offered and the exact
 * list expected back. The data method fills the rows and the test runs once for each, comparing
 * whole lists, so the order of the matches counts too.
 */
#include "core/strings/closematches.h"

#include <QTest>

class TestCloseMatches : public QObject
{
    Q_OBJECT
private slots:
    void closeMatches_data();
    void closeMatches();
};

void TestCloseMatches::closeMatches_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QStringList>("matches");
    const QStringList commands{"list",   "wake",   "add",     "edit", "remove",
                               "import", "export", "default", "scan", "status"};
    QTest::newRow("two letters swapped") << "wkae" << commands << QStringList{"wake"};
    QTest::newRow("one letter missing") << "remve" << commands << QStringList{"remove"};
    QTest::newRow("letter case aside") << "WAKE" << commands << QStringList{"wake"};
    QTest::newRow("the closest only") << "lis" << commands << QStringList{"list"};
    QTest::newRow("nothing close") << "frob" << commands << QStringList{};
    QTest::newRow("a unique beginning") << "def" << commands << QStringList{"default"};
    QTest::newRow("two beginnings: none") << "ex" << QStringList{"export", "exit"} << QStringList{};
    // One changed letter would turn "x" into "a", but nothing typed would be left, so no match is
    // expected.
    QTest::newRow("one letter is not changed into another")
        << "x" << QStringList{"a", "b"} << QStringList{};
    QTest::newRow("chinese characters count one each")
        << "书房电" << QStringList{"书房电脑", "客厅电脑"} << QStringList{"书房电脑"};
    // Each candidate differs from "PC-9" in its last digit alone; the three kept are the first in
    // candidate order.
    QTest::newRow("ties, at most three") << "PC-9" << QStringList{"PC-1", "PC-2", "PC-3", "PC-4"}
                                         << QStringList{"PC-1", "PC-2", "PC-3"};
    QTest::newRow("empty") << "" << commands << QStringList{};
    QTest::newRow("no candidates") << "wake" << QStringList{} << QStringList{};
}

void TestCloseMatches::closeMatches()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, candidates);
    QFETCH(QStringList, matches);
    // The leading :: reaches the free function; the plain name would find this slot, which takes
    // no arguments.
    QCOMPARE(::closeMatches(typed, candidates), matches);
}

QTEST_GUILESS_MAIN(TestCloseMatches)
#include "tst_closematches.moc"
