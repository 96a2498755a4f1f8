#include "IS_ServiceReply.h"

#include "MV_PropertyText.h"

namespace {

QString Form(const char* kind, int32_t status, const QString& text)
{
    return QStringLiteral("[%1=[status=%2][msg=\"%3\"]]")
        .arg(QLatin1String(kind))
        .arg(status)
        .arg(IS_ServiceReply::Escaped(text));
}

} // namespace

QString IS_ServiceReply::Escaped(const QString& text)
{
    return MV_EscapedPropertyText(text);
}

QString IS_ServiceReply::Value(const QString& text)
{
    return QStringLiteral("[value=[msg=\"%1\"]]").arg(Escaped(text));
}

QString IS_ServiceReply::Error(int32_t status, const QString& text)
{
    return Form("error", status, text);
}

QString IS_ServiceReply::Warning(int32_t status, const QString& text)
{
    return Form("warning", status, text);
}

QString IS_ServiceReply::Info(int32_t status, const QString& text)
{
    return Form("info", status, text);
}
