#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The reply texts that travel back to a client, written as the property
// writer writes them, so that a bracket or quote in a message cannot change
// the reply's shape.
class IS_ServiceReply
{
public:
    // [value=[msg="text"]]
    static QByteArray Value(const QString& text);
    // [error=[status=status][msg="text"]], the status a signed decimal.
    static QByteArray Error(int32_t status, const QString& text);
};
