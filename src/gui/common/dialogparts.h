#pragma once

#include "core/strings/stringtable.h"

#include <Qt>

class QPushButton;
class QWidget;

/// Every dialog of the program has a title bar with a close box, and no minimise or maximise box.
Qt::WindowFlags dialogWindowFlags();

/// A push button with a text of the string table and an object name that tests can find.
QPushButton* makeButton(StringId text, const QString& objectName, QWidget* parent);
