#include "core/strings/stringtable.h"

#include <QTest>

class TestStringTable : public QObject
{
    Q_OBJECT
private slots:
    void everyIdHasText();
    void textsAsShown_data();
    void textsAsShown();
};

void TestStringTable::everyIdHasText()
{
    for (StringId id : allStringIds())
        QVERIFY2(!loadString(id).isEmpty(), qPrintable(QString::number(int(id))));
}

void TestStringTable::textsAsShown_data()
{
    QTest::addColumn<StringId>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("bad mac") << StringId::IDS_BAD_MAC
                             << "MAC数据格式不正确！\r\n\r\n正确格式形如：\r\n01-23-45-67-89-AF，"
                                "或者是：\r\n0123456789AF";
    QTest::newRow("bad sn") << StringId::IDS_BAD_SN
                            << "SN数据格式不正确！\r\n\r\n正确格式为：\r\n长度为6位的字符。";
    QTest::newRow("about item") << StringId::IDS_ABOUTBOX << "关于 Orbeck(&A)...";
    QTest::newRow("company") << StringId::IDS_COMPANY_KEY << "Tarnoc";
    QTest::newRow("tip") << StringId::IDS_SN_TIP << "输入开机盒序列号，实现远程开机";
    QTest::newRow("sent") << StringId::IDS_WAKE_SENT << "开机指令发送成功!";
    QTest::newRow("failed") << StringId::IDS_WAKE_FAILED << "开机指令发送失败!";
    QTest::newRow("too long") << StringId::IDS_TEXT_TOO_LONG << "请输入不多于 %1 个的字符。";
    QTest::newRow("about text") << StringId::TXT_ABOUT_TEXT
                                << "Ambrel, %1版\n版权所有 © 2026 Tarnoc";
}

void TestStringTable::textsAsShown()
{
    QFETCH(StringId, id);
    QTEST(loadString(id), "text");
}

QTEST_MAIN(TestStringTable)
#include "tst_stringtable.moc"
