#include "IS_ServiceReply.h"

#include "Z_Property.h"
#include "Z_String.h"

namespace {

QByteArray Text(const Z_Property& reply)
{
    Z_String text;
    reply.AsString(text);
    return QByteArray(text.Data());
}

} // namespace

QByteArray IS_ServiceReply::Value(const QString& text)
{
    Z_Property reply("value");
    reply.AddProperty("msg", Z_String(text.toUtf8().constData()));
    return Text(reply);
}

QByteArray IS_ServiceReply::Error(int32_t status, const QString& text)
{
    Z_Property reply("error");
    reply.AddProperty("status", status);
    reply.AddProperty("msg", Z_String(text.toUtf8().constData()));
    return Text(reply);
}
