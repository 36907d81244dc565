#pragma once

#include <QPoint>
#include <QSize>

/// Where the icon of a minimised window goes so that it sits centred in the client area:
/// x = (client width - icon width + 1) / 2, likewise y, with integer division toward zero.
/// An odd spare width makes the left margin the wider one; a client smaller than the icon gives
/// negative offsets.
constexpr QPoint minimizedIconOrigin(QSize client, QSize icon)
{
    return {(client.width() - icon.width() + 1) / 2, (client.height() - icon.height() + 1) / 2};
}
