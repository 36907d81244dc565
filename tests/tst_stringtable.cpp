/*
 * Compares the string table's texts with the exact wording expected and checks what a message box
 * shows for each icon. Qt Test runs initTestCase() first and feeds each row of a _data() slot to
 * the test of the same name. The message box test relies on the translations installed at the
 * start, as its button text comes from Qt.
 */
#include "app/messagebox.h"
#include "app/orbeckapp.h"
#include "app/stringtable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

class TestStringTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InstallQtTranslations(*qApp); }
    void everyIdHasText();
    void textsAsShown_data();
    void textsAsShown();
    void messageBoxShowsTextIconAndCaption_data();
    void messageBoxShowsTextIconAndCaption();
};

void TestStringTable::everyIdHasText()
{
    for (StringId id : AllStringIds())
        QVERIFY2(!LoadString(id).isEmpty(), qPrintable(QString::number(int(id))));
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
    // The placeholder is expected as it stands, because LoadString() is called without a value to
    // fill in.
    QTest::newRow("too long") << StringId::IDS_TEXT_TOO_LONG << "请输入不多于 %1 个的字符。";
    QTest::newRow("about text") << StringId::TXT_ABOUT_TEXT
                                << "Ambrel, %1版\n版权所有 © 2026 Tarnoc";
}

void TestStringTable::textsAsShown()
{
    QFETCH(StringId, id);
    QTEST(LoadString(id), "text");
}

void TestStringTable::messageBoxShowsTextIconAndCaption_data()
{
    QTest::addColumn<MessageIcon>("icon");
    QTest::addColumn<QMessageBox::Icon>("qtIcon");
    QTest::newRow("information") << MessageIcon::Information << QMessageBox::Information;
    QTest::newRow("error") << MessageIcon::Error << QMessageBox::Critical;
    QTest::newRow("exclamation") << MessageIcon::Exclamation << QMessageBox::Warning;
}

void TestStringTable::messageBoxShowsTextIconAndCaption()
{
    QFETCH(MessageIcon, icon);
    QFETCH(QMessageBox::Icon, qtIcon);
    QMessageBox* seen = nullptr;
    QString text, caption;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QStringList buttons;
    // Show() blocks in the dialog's own event loop, so the checks are queued beforehand and run
    // inside that loop once the box is up.
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!seen)
            return;
        // Everything is copied out while the box is open, as it may be gone once Show() returns.
        text = seen->text();
        caption = seen->windowTitle();
        seenIcon = seen->icon();
        for (QAbstractButton* button : seen->buttons())
            buttons << button->text();
        // Ends the dialog's loop; without it Show() would go on waiting for a user.
        seen->accept();
    });
    MessageBox::Show(nullptr, StringId::IDS_WAKE_SENT, icon);
    // From here on the pointer only tells whether a box appeared and is not followed.
    QVERIFY(seen);
    QCOMPARE(text, "开机指令发送成功!");
    QCOMPARE(caption, QCoreApplication::applicationName());
    QCOMPARE(seenIcon, qtIcon);
    QCOMPARE(buttons, QStringList{"确定"}); // Qt's own button speaks Chinese too
}

QTEST_MAIN(TestStringTable)
#include "tst_stringtable.moc"
