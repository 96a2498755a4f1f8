#include "IC_ProxyReply.h"

QString IC_ProxyReply::Caught(const char* file, int32_t line, const QString& status, const QString& message)
{
    return QStringLiteral("%1\n%2\n[error=[status=%3][msg=\"%4\"]]")
        .arg(QString::fromLatin1(file), QString::number(line), status, IS_ServiceReply::Escaped(message));
}
