#include "MV_TableHeaderConfig.h"

#include "Z_PropertySearch.h"

#include <QSettings>

#include <array>
#include <cstring>

namespace {

using Type = Z_Property::Z_PropertyType;

constexpr std::array<const char*, 4> textKeys = {"label", "label_fr", "tooltip", "tooltip_fr"};
constexpr std::array<const char*, 2> integerKeys = {"pos", "show"};

QString labelKey = QStringLiteral("label");
QString tooltipKey = QStringLiteral("tooltip");

Z_String Bytes(const QString& text)
{
    return Z_String(text.toLocal8Bit().constData());
}

QString Text(const Z_String& bytes)
{
    return QString::fromLocal8Bit(bytes.Data());
}

// Each call of a look-up in the table's loops goes through here: the
// direct children are scanned first, as the deep search does, without its
// bookkeeping; only a tree without the key among them is searched deeper.
// The configuration itself is never taken for a key: an entry may bear the
// name of one of its keys ("pos", "show", "label").
const Z_Property* FindChild(const Z_Property& config, const char* key, Type type)
{
    for (const Z_Property* child = config.Children(); child != nullptr; child = child->Next()) {
        if (std::strcmp(child->Name().Data(), key) == 0) {
            return child->Type() == type ? child : nullptr;
        }
    }
    const Z_Property* children = config.Children();
    return children != nullptr ? Z_PropertySearch(key, false, type).Find(*children, -1) : nullptr;
}

QString TextAt(const MV_TableHeaderConfig& config, const QString& key)
{
    const Z_Property* node = config.Child(key.toLatin1().constData(), Type::String);
    return node != nullptr ? Text(*node->StringValue()) : QString();
}

void ReplaceText(MV_TableHeaderConfig& config, const QString& key, const QString& text)
{
    if (Z_Property* node = config.Child(key.toLatin1().constData(), Type::String); node != nullptr) {
        node->ReplaceValue(Bytes(text));
    }
}

int IntegerAt(const MV_TableHeaderConfig& config, const char* key, int fallback)
{
    const Z_Property* node = config.Child(key, Type::Integer);
    return node != nullptr ? *node->IntegerValue() : fallback;
}

void ReplaceInteger(MV_TableHeaderConfig& config, const char* key, int value)
{
    if (Z_Property* node = config.Child(key, Type::Integer); node != nullptr) {
        node->ReplaceValue(static_cast<int32_t>(value));
    }
}

} // namespace

MV_TableHeaderConfig::MV_TableHeaderConfig(const Z_String& name) : Z_Property(name)
{
    AddKeys(Text(name));
}

MV_TableHeaderConfig::MV_TableHeaderConfig(const Z_String& name, const QString& label) : Z_Property(name)
{
    AddKeys(label.isEmpty() ? Text(name) : label);
}

MV_TableHeaderConfig::MV_TableHeaderConfig(const Z_String& name, const Z_Property& tree) : Z_Property(name)
{
    AddProperty(tree);
}

MV_TableHeaderConfig::~MV_TableHeaderConfig() = default;

void MV_TableHeaderConfig::AddKeys(const QString& label)
{
    const Z_String tooltip = Bytes(QStringLiteral("<b>%1</b><br>").arg(Name()));
    AddProperty("label", Bytes(label));
    AddProperty("label_fr", Bytes(label));
    AddProperty("pos", static_cast<int32_t>(-1));
    AddProperty("show", static_cast<int32_t>(1));
    AddProperty("tooltip", tooltip);
    AddProperty("tooltip_fr", tooltip);
}

QString MV_TableHeaderConfig::Name() const
{
    return Text(Z_Property::Name());
}

const QString& MV_TableHeaderConfig::LabelKey()
{
    return labelKey;
}

const QString& MV_TableHeaderConfig::TooltipKey()
{
    return tooltipKey;
}

void MV_TableHeaderConfig::SetTextKeys(const QString& suffix)
{
    labelKey = QStringLiteral("label") + suffix;
    tooltipKey = QStringLiteral("tooltip") + suffix;
}

const Z_Property* MV_TableHeaderConfig::Child(const char* key, Z_PropertyType type) const
{
    return FindChild(*this, key, type);
}

Z_Property* MV_TableHeaderConfig::Child(const char* key, Z_PropertyType type)
{
    return const_cast<Z_Property*>(FindChild(*this, key, type));
}

void MV_TableHeaderConfig::AddIntegerIfMissing(const char* key, int32_t value)
{
    const Z_Property* children = Children();
    if (children == nullptr || Z_PropertySearch(key, true, Type::Invalid).Find(*children, 1) == nullptr) {
        AddProperty(key, value);
    }
}

void MV_TableHeaderConfig::SaveSettings(QSettings& settings)
{
    settings.beginGroup(Name());
    for (const char* key : textKeys) {
        if (Child(key, Type::String) != nullptr) {
            settings.setValue(QLatin1String(key), TextAt(*this, QLatin1String(key)));
        }
    }
    for (const char* key : integerKeys) {
        if (const Z_Property* node = Child(key, Type::Integer); node != nullptr) {
            settings.setValue(QLatin1String(key), *node->IntegerValue());
        }
    }
    settings.endGroup();
}

void MV_TableHeaderConfig::RestoreSettings(QSettings& settings)
{
    settings.beginGroup(Name());
    for (const char* key : textKeys) {
        ReplaceText(*this, QLatin1String(key), settings.value(QLatin1String(key)).toString());
    }
    for (const char* key : integerKeys) {
        ReplaceInteger(*this, key, settings.value(QLatin1String(key)).toInt());
    }
    settings.endGroup();
}

void MV_TableHeaderConfig::SaveInteger(QSettings& settings, const char* key, int32_t value) const
{
    settings.beginGroup(Name());
    settings.setValue(QLatin1String(key), value);
    settings.endGroup();
}

int32_t MV_TableHeaderConfig::RestoredInteger(QSettings& settings, const char* key, int32_t fallback) const
{
    settings.beginGroup(Name());
    const int32_t value = settings.value(QLatin1String(key), fallback).toInt();
    settings.endGroup();
    return value;
}

int32_t MV_TableHeaderConfig::IntegerOr(const char* key, int32_t fallback) const
{
    return IntegerAt(*this, key, fallback);
}

void MV_TableHeaderConfig::ReplaceSize(const char* key, int32_t value)
{
    if (value != 0) {
        ReplaceInteger(*this, key, value);
    }
}

QString MV_PropertyLabel(const MV_TableHeaderConfig& config)
{
    return TextAt(config, MV_TableHeaderConfig::LabelKey());
}

void MV_SetPropertyText(MV_TableHeaderConfig& config, const QString& text)
{
    ReplaceText(config, MV_TableHeaderConfig::LabelKey(), text);
}

QString MV_HeaderTooltip(const MV_TableHeaderConfig& config, bool withName)
{
    QString tooltip = TextAt(config, MV_TableHeaderConfig::TooltipKey());
    const qsizetype lineBreak = tooltip.indexOf(QLatin1String("<br>"));
    if (withName && lineBreak >= 0) {
        tooltip.insert(lineBreak, QStringLiteral(" [<i>%1</i>]").arg(config.Name()));
    }
    return tooltip;
}

void MV_SetPropertyTooltip(MV_TableHeaderConfig& config, const QString& text)
{
    ReplaceText(config, MV_TableHeaderConfig::TooltipKey(), text);
}

bool MV_PropertyShow(const MV_TableHeaderConfig& config)
{
    return IntegerAt(config, "show", 1) != 0;
}

void MV_SetPropertyShow(MV_TableHeaderConfig& config, bool show)
{
    ReplaceInteger(config, "show", show ? 1 : 0);
}

int MV_PropertyPos(const MV_TableHeaderConfig& config)
{
    return IntegerAt(config, "pos", -1);
}

void MV_SetPropertyPos(MV_TableHeaderConfig& config, int pos)
{
    ReplaceInteger(config, "pos", pos);
}

int MV_PropertyHeight(const MV_TableHeaderConfig& config)
{
    return IntegerAt(config, "height", -1);
}

int MV_PropertyWidth(const MV_TableHeaderConfig& config)
{
    return IntegerAt(config, "width", -1);
}

void MV_SetPropertyHeight(MV_TableHeaderConfig& config, int height)
{
    config.ReplaceSize("height", height);
}

void MV_SetPropertyWidth(MV_TableHeaderConfig& config, int width)
{
    config.ReplaceSize("width", width);
}

void MV_SetHeaderTextLanguage(const QString& suffix)
{
    MV_TableHeaderConfig::SetTextKeys(suffix);
}
