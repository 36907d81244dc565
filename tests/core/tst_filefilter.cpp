/*
 * Checks how nameFiltersFromFilterText turns a text of display texts and patterns in turn, split
 * by |, into a list of name filters; a data row pairs such a text with the list expected.
 */
#include "core/strings/stringtable.h"
#include "core/xmlfile/filefilter.h"

#include <QTest>

class TestFileFilter : public QObject
{
    Q_OBJECT
private slots:
    void nameFilters_data();
    void nameFilters();
};

void TestFileFilter::nameFilters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("filters");
    QTest::newRow("the list file filter") << loadString(StringId::IDS_FILE_FILTER)
                                          << QStringList{"电脑列表文件 (*.xml)", "所有文件 (*.*)"};
    QTest::newRow("patterns added when not shown")
        << "Lists|*.xml;*.lst|Text|*.txt||" << QStringList{"Lists (*.xml *.lst)", "Text (*.txt)"};
    // The || behind *.a leaves an empty display text where the next pair would begin, so the B
    // pair is not reached.
    QTest::newRow("ends at the first empty display text")
        << "A (*.a)|*.a||B (*.b)|*.b||" << QStringList{"A (*.a)"};
    QTest::newRow("text after the end ignored") << "A (*.a)|*.a||\";" << QStringList{"A (*.a)"};
    QTest::newRow("unpaired rest ignored") << "A (*.a)|*.a|B" << QStringList{"A (*.a)"};
    QTest::newRow("empty") << "" << QStringList();
}

void TestFileFilter::nameFilters()
{
    QFETCH(QString, text);
    QTEST(nameFiltersFromFilterText(text), "filters");
}

QTEST_GUILESS_MAIN(TestFileFilter)
#include "tst_filefilter.moc"
