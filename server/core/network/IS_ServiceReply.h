#pragma once

#include <QString>

#include <cstdint>

// The reply texts of the services and the commands, each on one line, the
// status a signed decimal. A message is written as the property writer
// writes a string (every bracket behind a backslash), so that a bracket in
// a client's name or value cannot change the reply's shape.
class IS_ServiceReply
{
public:
    // [value=[msg="text"]]
    static QString Value(const QString& text);
    // [error=[status=status][msg="text"]]
    static QString Error(int32_t status, const QString& text);
    // [warning=[status=status][msg="text"]]
    static QString Warning(int32_t status, const QString& text);
    // [info=[status=status][msg="text"]]
    static QString Info(int32_t status, const QString& text);
    // The text with a backslash before every bracket.
    static QString Escaped(const QString& text);
};
