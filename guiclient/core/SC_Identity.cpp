#include "SC_Identity.h"

#include "SC_TreeText.h"
#include "Z_String.h"

#include <QCoreApplication>

namespace {

QString IdentityTr(const char* text)
{
    return QCoreApplication::translate("SC_Identity", text);
}

Z_String TreeText(const QString& text)
{
    return Z_String(SC_TreeBytes(text).constData());
}

} // namespace

SC_Identity::SC_Identity(const Z_Property& node) : Z_Property(node) {}

int32_t SC_Identity::Integer(const char* key) const
{
    return ValueAsInteger(0, key);
}

QString SC_Identity::Text(const char* key) const
{
    return SC_TreeString(ValueAsString(Z_String(""), key).Data());
}

int32_t SC_Identity::SerialNumber() const
{
    return Integer("sn");
}

int32_t SC_Identity::Bus() const
{
    return Integer("bus");
}

int32_t SC_Identity::LogicalDevice() const
{
    return Integer("logicalDevice");
}

int32_t SC_Identity::PosInCrate() const
{
    return Integer("posInCrate");
}

int32_t SC_Identity::ModuleNumber() const
{
    return Integer("moduleNumber");
}

QString SC_Identity::Options() const
{
    return Text("options");
}

QString SC_Identity::Eeprom() const
{
    return Text("EEPROM");
}

int32_t SC_Identity::Cpld() const
{
    return Integer("CPLD");
}

QString SC_Identity::Model() const
{
    return Text("model");
}

int32_t SC_Identity::Class() const
{
    return Integer("class");
}

int32_t SC_Identity::CrateNumber() const
{
    return Integer("crateNumber");
}

int32_t SC_Identity::Channels() const
{
    return Integer("channels");
}

int32_t SC_Identity::Modules() const
{
    return Integer("modules");
}

uint32_t SC_Identity::TotExtTr() const
{
    return static_cast<uint32_t>(Integer("totExtTr"));
}

int32_t SC_Identity::ConfExtTr() const
{
    return Integer("confExtTr");
}

int32_t SC_Identity::Common() const
{
    return Integer("common");
}

int32_t SC_Identity::Veto() const
{
    return Integer("veto");
}

int32_t SC_Identity::GftVersion() const
{
    return Integer("gft_version");
}

int32_t SC_Identity::GftRevision() const
{
    return Integer("gft_revision");
}

Z_Property& SC_Identity::WriteTo(Z_Property& parent, bool module) const
{
    Z_Property* node = parent.AddProperty(Z_String(module ? "slave" : "identity"));
    node->AddProperty(Z_String("sn"), SerialNumber());
    node->AddProperty(Z_String("bus"), Bus());
    node->AddProperty(Z_String("logicalDevice"), LogicalDevice());
    node->AddProperty(Z_String("posInCrate"), PosInCrate());
    node->AddProperty(Z_String("options"), TreeText(Options()));
    node->AddProperty(Z_String("EEPROM"), TreeText(Eeprom()));
    node->AddProperty(Z_String("CPLD"), Cpld());
    if (!module) {
        node->AddProperty(Z_String("class"), Class());
        node->AddProperty(Z_String("crateNumber"), CrateNumber());
        node->AddProperty(Z_String("model"), TreeText(Model()));
        node->AddProperty(Z_String("channels"), Channels());
        node->AddProperty(Z_String("modules"), Modules());
        node->AddProperty(Z_String("totExtTr"), static_cast<int32_t>(TotExtTr()));
        node->AddProperty(Z_String("confExtTr"), ConfExtTr());
        node->AddProperty(Z_String("common"), Common());
        node->AddProperty(Z_String("veto"), Veto());
    }
    return parent;
}

QString SC_Identity::HtmlDescription(bool module) const
{
    QString text;
    if (!module) {
        text = IdentityTr("Model: %1").arg(Model());
        if (Modules() > 1) {
            text += IdentityTr(", %1 modules").arg(Modules());
        }
        text += IdentityTr(", %1 channels.<br>").arg(Channels());
    }
    text += IdentityTr("S/N: %1, ").arg(SerialNumber());
    if (!module) {
        text += IdentityTr("crate %1, ").arg(CrateNumber());
    }
    text += IdentityTr("slot %1<br>").arg(PosInCrate());
    text += IdentityTr("Bus %1, logical device %2").arg(Bus()).arg(LogicalDevice());
    text += IdentityTr("<br>Module %1").arg(ModuleNumber());
    text += IdentityTr("<br>Options: %1").arg(Options());
    if (Model() == QStringLiteral("GFT1208")) {
        text += IdentityTr("<br>Version %1, Revision %2<br>").arg(GftVersion()).arg(GftRevision());
    } else {
        text += IdentityTr("<br>Firmware (EEPROM/CPLD): %1/%2<br>").arg(Eeprom(), QString::number(Cpld()));
    }
    return text;
}
