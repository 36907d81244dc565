/*
 * Checks that a message box shows the table's text, the application's name as caption, the icon
 * matching the requested MessageIcon and a Chinese button. Each data row queues a zero timer and
 * then opens the box; the callback runs inside the box's own event loop, copies what it shows and
 * accepts it, which lets the call return so the copies can be compared.
 */
#include "core/strings/qttranslations.h"
#include "core/strings/stringtable.h"
#include "gui/common/messagebox.h"
#include "windowsleft.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

class TestMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { ORBECK_VERIFY_NO_WINDOW_LEFT(); }
    // Runs once, before the first row; the button's text comes from Qt's translations, not from
    // the string table.
    void initTestCase() { installQtTranslations(*qApp); }
    void messageBoxShowsTextIconAndCaption_data();
    void messageBoxShowsTextIconAndCaption();
};

void TestMessageBox::messageBoxShowsTextIconAndCaption_data()
{
    QTest::addColumn<MessageIcon>("icon");
    QTest::addColumn<QMessageBox::Icon>("qtIcon");
    QTest::newRow("information") << MessageIcon::Information << QMessageBox::Information;
    QTest::newRow("error") << MessageIcon::Error << QMessageBox::Critical;
    QTest::newRow("exclamation") << MessageIcon::Exclamation << QMessageBox::Warning;
}

void TestMessageBox::messageBoxShowsTextIconAndCaption()
{
    QFETCH(MessageIcon, icon);
    QFETCH(QMessageBox::Icon, qtIcon);
    // Only tested for null after show() returns; everything compared is copied while the box is
    // still open.
    QMessageBox* seen = nullptr;
    QString text, caption;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!seen)
            return;
        text = seen->text();
        caption = seen->windowTitle();
        seenIcon = seen->icon();
        for (QAbstractButton* button : seen->buttons())
            buttons << button->text();
        seen->accept();
    });
    MessageBox::show(nullptr, StringId::IDS_WAKE_SENT, icon);
    QVERIFY(seen);
    QCOMPARE(text, "开机指令发送成功!");
    QCOMPARE(caption, QCoreApplication::applicationName());
    QCOMPARE(seenIcon, qtIcon);
    QCOMPARE(buttons, QStringList{"确定"}); // Qt's own button speaks Chinese too
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
