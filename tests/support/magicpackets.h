#pragma once

#include <QByteArray>

/// The 102 bytes a magic packet for the MAC must hold, written out independently of the code
/// that builds it: six bytes 0xFF, then the twelve hex digits' bytes sixteen times.
inline QByteArray expectedMagicPacket(const QByteArray& hexAddress)
{
    return QByteArray::fromHex("FFFFFFFFFFFF") + QByteArray::fromHex(hexAddress).repeated(16);
}
