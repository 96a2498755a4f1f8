#include "IS_IdentityIviScope.h"

#include "IS_Definitions.h"
#include "IS_HostLookup.h"
#include "IS_IviScopeCalls.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// IVI inherent and IviScope attributes.
constexpr ViAttr ioResourceDescriptor = 1050304;
constexpr ViAttr logicalName = 1050305;
constexpr ViAttr instrumentManufacturer = 1050511;
constexpr ViAttr instrumentModel = 1050512;
constexpr ViAttr channelCount = 1050203;
constexpr ViAttr simulate = 1050005;
constexpr ViAttr supportedInstrumentModels = 1050327;

using TextBuffer = std::array<ViChar, 256>;

ViStatus ReadText(ViSession session, ViAttr attribute, QString& text)
{
    TextBuffer buffer = {};
    const ViStatus status = IS_IviScopeCalls::GetAttributeViString(
        session, attribute, static_cast<ViInt32>(buffer.size()), buffer.data());
    buffer.back() = '\0';
    if (status >= 0) {
        text = QString::fromLatin1(buffer.data());
    }
    return status;
}

// The leading decimal digits of a text, 0 without any.
int32_t LeadingNumber(const QString& text)
{
    int32_t value = 0;
    for (const QChar c : text) {
        if (!c.isDigit()) {
            break;
        }
        value = value * 10 + c.digitValue();
    }
    return value;
}

} // namespace

IS_IdentityIviScope::IS_IdentityIviScope(uint32_t session)
{
    m_driverHandle = session;
    m_class = IS_Definitions::IviScopeClass;
    Update();
}

void IS_IdentityIviScope::Update()
{
    m_modules = 1;
    m_moduleNumber = 0;
    m_totalExternalTriggers = 1;
    m_configurableExternalTriggers = 1;
    m_eeprom.clear();
    m_cpldVersion = 0;
    m_moduleFlag = 0;
    m_options.clear();
    m_common = 0;
    m_veto = 0;
    m_driverKind = "IviScope";

    const ViSession session = m_driverHandle;
    ViStatus status = IS_IviScopeCalls::LockSession(session);
    if (status >= 0) {
        status = ReadPlace();
    }
    // A warning of the last place read is no failure: the channels follow.
    if (status >= 0 && m_busNumber != -1) {
        status = ReadChannels();
    }
    if (status != 0) {
        IS_IviScopeCalls::ReportStatus(QStringLiteral("Update: handle '%1'").arg(session), session, status,
                                       __FILE__, __LINE__);
    }
    IS_IviScopeCalls::UnlockSession(session);
}

int32_t IS_IdentityIviScope::ReadPlace()
{
    const ViSession session = m_driverHandle;
    QString resource;
    ViStatus status = ReadText(session, ioResourceDescriptor, resource);
    if (status < 0) {
        return status;
    }
    const QStringList resourceFields = resource.split(QStringLiteral("::"));
    // The descriptor was read as Latin-1: its host goes back in its own bytes.
    const QString address = IS_HostLookup::FirstAddress(resourceFields.value(1).toLatin1());
    if (address.isEmpty()) {
        return status;
    }
    const QStringList bytes = address.split(QLatin1Char('.'));
    m_busNumber = bytes.value(2).toInt();
    m_crateNumber = m_busNumber;
    m_slotNumber = bytes.value(3).toInt();
    m_positionInCrate = m_slotNumber;

    QString logical;
    if ((status = ReadText(session, logicalName, logical)) < 0) {
        return status;
    }
    const qsizetype separator = logical.indexOf(QStringLiteral("__"));
    m_serialNumber = separator < 0 ? 0 : LeadingNumber(logical.mid(separator + 2, 4));

    if ((status = ReadText(session, instrumentManufacturer, m_maker)) < 0) {
        return status;
    }
    QString model;
    if ((status = ReadText(session, instrumentModel, model)) < 0) {
        return status;
    }
    m_model = Z_String(model.toLatin1().constData());
    return status;
}

int32_t IS_IdentityIviScope::ReadChannels()
{
    const ViSession session = m_driverHandle;
    ViInt32 count = 0;
    ViStatus status = IS_IviScopeCalls::GetAttributeViInt32(session, channelCount, &count);
    if (status < 0) {
        return status;
    }
    ViSession specificDriver = 0;
    if ((status = IS_IviScopeCalls::GetSpecificDriverCHandle(session, &specificDriver)) < 0) {
        return status;
    }
    m_channels = 0;
    bool allIndexes = true;
    for (ViInt32 index = 1; index <= count; ++index) {
        TextBuffer name = {};
        status =
            IS_IviScopeCalls::GetChannelName(session, index, static_cast<ViInt32>(name.size()), name.data());
        if (status < 0) {
            allIndexes = false;
            break;
        }
        name.back() = '\0';
        const std::string channel(name.data());
        if (channel.find("CH") == std::string::npos && channel.find("IN") == std::string::npos) {
            continue;
        }
        m_channelNames.push_back(channel);
        m_channelIndexes.push_back(index);
        ViConstString coerced = nullptr;
        status = IS_IviScopeCalls::CoerceChannelName(specificDriver, channel.c_str(), &coerced);
        if (status < 0) {
            allIndexes = false;
            break;
        }
        m_coercedChannelNames.emplace_back(coerced != nullptr ? coerced : "");
        ++m_channels;
    }
    if (!allIndexes || m_channels == 0) {
        return status;
    }
    ViBoolean simulated = 0;
    status = IS_IviScopeCalls::GetAttributeViBoolean(session, simulate, &simulated);
    if (status >= 0) {
        m_simulated = simulated != 0 ? 1 : 0;
    }
    return status;
}

bool IS_IdentityIviScope::IsComplete() const
{
    return m_driverHandle != 0 && m_channels > 0 && m_busNumber != -1 && m_slotNumber != -1 &&
           IsSupportedModel();
}

bool IS_IdentityIviScope::IsSupportedModel() const
{
    const ViSession session = m_driverHandle;
    QString models;
    ViStatus status = IS_IviScopeCalls::LockSession(session);
    if (status >= 0) {
        status = ReadText(session, supportedInstrumentModels, models);
        IS_IviScopeCalls::UnlockSession(session);
    }
    if (status < 0) {
        IS_IviScopeCalls::ReportStatus(QStringLiteral("Update: handle '%1'").arg(session), session, status,
                                       __FILE__, __LINE__);
        return false;
    }
    // The list puts blanks around its commas, and an instrument may pad its
    // model with them; those are no part of a name, but a blank inside one
    // is ("DSO-X 3034A" is not "DSO-X3034A").
    const QString model = QString::fromLatin1(m_model.Data()).trimmed();
    const QStringList entries = models.split(QLatin1Char(','));
    return std::any_of(entries.begin(), entries.end(),
                       [&model](const QString& entry) { return entry.trimmed() == model; });
}
