#include "gui/common/messagebox.h"

#include <QCoreApplication>
#include <QMessageBox>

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

void Show(QWidget* parent, const QString& text, MessageIcon icon)
{
    if (handler()) {
        handler()(text, icon);
        return;
    }
    QMessageBox box(toQt(icon), QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("messageBox"));
    box.exec();
}

void Show(QWidget* parent, StringId id, MessageIcon icon)
{
    Show(parent, LoadString(id), icon);
}

void SetHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}

} // namespace MessageBox
