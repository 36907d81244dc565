/*
 * Builds a fixed-size box with an icon beside the version text and one OK button below. Everything
 * happens in the constructor: the widgets become children of the dialog, which deletes them, and
 * the button closes it through accept.
 */
#include "gui/app/aboutdlg.h"

#include "core/strings/stringtable.h"
#include "gui/common/dialogparts.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, dialogWindowFlags())
{
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(loadString(StringId::TXT_ABOUT_CAPTION));

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/orbeck.png")).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    // The version is the build's project version, kept in one place.
    auto* text =
        new QLabel(loadString(StringId::TXT_ABOUT_TEXT).arg(QStringLiteral(ORBECK_VERSION)), this);
    text->setObjectName(QStringLiteral("aboutText"));
    QPushButton* ok = makeButton(StringId::TXT_ABOUT_OK, QStringLiteral("okButton"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addSpacing(12);
    row->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    // Keeps the dialog at the size its contents ask for, so a longer text enlarges it and the user
    // can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
