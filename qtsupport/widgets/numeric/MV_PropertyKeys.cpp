#include "MV_PropertyKeys.h"

#include "Z_Property.h"

namespace {

Z_String KeyName(const QString& text)
{
    return Z_String(text.toLatin1().constData());
}

} // namespace

const Z_Property* MV_PropertyKeys::Below(const Z_Property& tree)
{
    return tree.Type() == Z_Property::Z_PropertyType::Meta ? tree.Children() : &tree;
}

int32_t MV_PropertyKeys::Integer(const Z_Property* chain, const QString& name, int32_t fallback)
{
    return chain != nullptr ? chain->ValueAsInteger(fallback, KeyName(name), -1) : fallback;
}

double MV_PropertyKeys::Real(const Z_Property* chain, const QString& name, double fallback)
{
    return chain != nullptr ? chain->ValueAsReal(fallback, KeyName(name), -1) : fallback;
}

bool MV_PropertyKeys::Text(const Z_Property* chain, const QString& name, QString& text)
{
    const Z_String* value = chain != nullptr ? chain->StringChild(KeyName(name), -1) : nullptr;
    if (value != nullptr) {
        text = QString::fromLatin1(value->Data());
    }
    return value != nullptr;
}
