/*
 * Shows modal message boxes that block until answered, or passes text and icon to a handler, in
 * which case no widget is created. show, ask and setHandler share one handler kept in a
 * function-local static; setting an empty function brings the boxes back.
 */
#include "gui/common/messagebox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

MessageBox::Handler& handler()
{
    static MessageBox::Handler instance;
    return instance;
}

QMessageBox::Icon toQt(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    }
    return QMessageBox::NoIcon;
}

} // namespace

namespace MessageBox {

void show(QWidget* parent, const QString& text, MessageIcon icon)
{
    if (handler()) {
        handler()(text, icon);
        return;
    }
    QMessageBox box(toQt(icon), QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("messageBox"));
    box.exec();
}

void show(QWidget* parent, StringId id, MessageIcon icon)
{
    show(parent, loadString(id), icon);
}

int ask(QWidget* parent, StringId id, MessageIcon icon, const QList<StringId>& buttons)
{
    const QString text = loadString(id);
    if (handler())
        return handler()(text, icon);
    QMessageBox box(toQt(icon), QCoreApplication::applicationName(), text, QMessageBox::NoButton,
                    parent);
    box.setObjectName(QStringLiteral("messageBox"));
    QList<QAbstractButton*> answers;
    for (const StringId button : buttons) {
        // Tested before the append, so of three buttons the one at position 2 gets the reject
        // role. As the sole reject button it is also the one Qt takes for Escape and the close
        // box.
        const bool last = answers.size() == buttons.size() - 1;
        answers.append(box.addButton(loadString(button),
                                     last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    }
    if (!answers.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton*>(answers.constLast()));
    box.exec();
    // A clicked button that is not in the list gives -1, which becomes the last position; with no
    // buttons at all the result is -1.
    const qsizetype answer = answers.indexOf(box.clickedButton());
    return static_cast<int>(answer >= 0 ? answer : answers.size() - 1);
}

void setHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}

} // namespace MessageBox
