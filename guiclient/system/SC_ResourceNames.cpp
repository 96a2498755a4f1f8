#include "SC_ResourceNames.h"

#include "SC_Text.h"
#include "Z_Property.h"

QString SC_ResourceSuffix(const QString& resource)
{
    const qsizetype open = resource.indexOf(QLatin1Char('<'));
    return open < 0 ? QString() : resource.mid(open);
}

QString SC_SubResourceOf(const QString& resource)
{
    const qsizetype open = resource.lastIndexOf(QLatin1Char('<'));
    if (open < 0) {
        return resource;
    }
    const qsizetype close = resource.indexOf(QLatin1Char('>'), open + 1);
    return resource.mid(open + 1, close < 0 ? -1 : close - open - 1);
}

int32_t SC_ChannelNumberOf(const QString& resource)
{
    if (!resource.contains(QStringLiteral("ch"), Qt::CaseSensitive)) {
        return -1;
    }
    bool ok = false;
    const int32_t number = SC_SubResourceOf(resource).mid(2).toInt(&ok, 10);
    return ok ? number : 0;
}

QString SC_InstrumentNameOf(const QString& resource)
{
    return resource.section(QLatin1Char('<'), 0, 0);
}

QStringList SC_InstrumentNamesOfResources(const QStringList& resources)
{
    QStringList names;
    for (const QString& resource : resources) {
        const QString name = SC_InstrumentNameOf(resource);
        if (!names.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

QString SC_PropertyString(const Z_Property& tree, const QString& name)
{
    const Z_Property* node = tree.Property(SC_ZText(name), -1);
    return node != nullptr ? SC_QText(node->ValueAsString()) : QStringLiteral("not found");
}

Z_Property SC_LoneCopy(const Z_Property& node)
{
    Z_Property lone(node.Name());
    if (node.Type() == Z_Property::Z_PropertyType::Meta && node.Children() != nullptr) {
        lone.AddProperty(*node.Children());
    }
    return lone;
}
