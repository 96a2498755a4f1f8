#include "IS_IdentityMv.h"

#include "IS_Definitions.h"
#include "IS_ReportError.h"
#include "MvDrvGeneric.h"

#include <array>

namespace {

constexpr const char* vornell = "Vornell Technologies";

// The driver answers texts of at most 256 bytes.
using TextBuffer = std::array<char, 256>;

ViStatus Information(uint32_t handle, const std::string& key, int32_t& value)
{
    ViInt32 answer = value;
    const ViStatus status = Morvn_getInstrumentInfo(handle, key.c_str(), &answer);
    IS_ReportError(QStringLiteral("Morvn_getInstrumentInfo"), status, __FILE__, __LINE__);
    if (status == 0) {
        value = answer;
    }
    return status;
}

std::string ModuleKey(int32_t module, const char* suffix)
{
    return "ZKBUS_" + std::to_string(module) + suffix;
}

} // namespace

IS_IdentityMv::IS_IdentityMv(uint32_t driverHandle, int32_t instrumentClass)
{
    m_driverHandle = driverHandle;
    m_class = instrumentClass;
    m_maker = QString::fromLatin1(vornell);
    Update();
}

IS_IdentityMv::IS_IdentityMv(uint32_t driverHandle, int32_t moduleIndex, int32_t instrumentClass)
{
    m_driverHandle = driverHandle;
    m_class = instrumentClass;
    m_moduleNumber = moduleIndex;
    m_moduleFlag = 1;
    m_maker = QString::fromLatin1(vornell);
    Update();
}

void IS_IdentityMv::Update()
{
    if (m_moduleFlag != 0) {
        UpdateModule();
    } else {
        UpdateInstrument();
    }
}

void IS_IdentityMv::UpdateModule()
{
    Information(m_driverHandle, ModuleKey(m_moduleNumber, "_SERIALNB"), m_serialNumber);
    Information(m_driverHandle, ModuleKey(m_moduleNumber, "_BUSNB"), m_busNumber);
    Information(m_driverHandle, ModuleKey(m_moduleNumber, "_SLOTNB"), m_slotNumber);
    Information(m_driverHandle, ModuleKey(m_moduleNumber, "_POSINCRATE"), m_positionInCrate);
    m_channels = 0;
    m_modules = 0;
    TextBuffer name = {};
    ViInt32 serial = 0;
    ViInt32 bus = 0;
    ViInt32 slot = 0;
    IS_ReportError(QStringLiteral("Morvn_getInstrumentData"),
                   Morvn_getInstrumentData(m_driverHandle, name.data(), &serial, &bus, &slot), __FILE__,
                   __LINE__);
    name.back() = '\0';
    std::string model(name.data());
    model = model.substr(0, model.find('x'));
    m_model = Z_String(model.c_str());
}

void IS_IdentityMv::UpdateInstrument()
{
    TextBuffer name = {};
    ViInt32 serial = m_serialNumber;
    ViInt32 bus = m_busNumber;
    ViInt32 slot = m_slotNumber;
    const ViStatus dataStatus = Morvn_getInstrumentData(m_driverHandle, name.data(), &serial, &bus, &slot);
    IS_ReportError(QStringLiteral("Morvn_getInstrumentData"), dataStatus, __FILE__, __LINE__);
    if (dataStatus == 0) {
        name.back() = '\0';
        m_model = Z_String(name.data());
        m_serialNumber = serial;
        m_busNumber = bus;
        m_slotNumber = slot;
    }

    ViInt32 channels = m_channels;
    const ViStatus channelStatus = Morvn_getNbrChannels(m_driverHandle, &channels);
    IS_ReportError(QStringLiteral("Morvn_getNbrChannels"), channelStatus, __FILE__, __LINE__);
    if (channelStatus == 0) {
        m_channels = channels;
    }

    Information(m_driverHandle, "NbrModulesInInstrument", m_modules);
    if (m_modules == 0) {
        m_modules = 1;
    }
    m_moduleNumber = 0;
    for (int32_t module = 0; m_modules >= 2 && module < m_modules; ++module) {
        int32_t serialOfModule = 0;
        if (Information(m_driverHandle, ModuleKey(module, "_SERIALNB"), serialOfModule) == 0 &&
            serialOfModule == m_serialNumber) {
            m_moduleNumber = module;
        }
    }

    Information(m_driverHandle, "NbrExternalTriggers", m_totalExternalTriggers);
    m_configurableExternalTriggers = m_totalExternalTriggers;
    if (m_class == IS_Definitions::T3Class) {
        m_common = 1;
        m_veto = 1;
    }
    Information(m_driverHandle, "POSINCRATE", m_positionInCrate);
    Information(m_driverHandle, "CRATENB", m_crateNumber);
    // The state machines take a simulated module as armed: the simulation
    // has no arm state of its own.
    int32_t simulated = 0;
    Information(m_driverHandle, "ISSIMULATED", simulated);
    m_simulated = simulated != 0 ? 1 : 0;

    TextBuffer options = {};
    const ViStatus optionStatus = Morvn_getInstrumentInfo(m_driverHandle, "Options", options.data());
    IS_ReportError(QStringLiteral("Morvn_getInstrumentInfo"), optionStatus, __FILE__, __LINE__);
    if (optionStatus == 0) {
        options.back() = '\0';
        m_options = QString::fromLatin1(options.data()).replace(QLatin1Char(','), QStringLiteral(", "));
    }

    std::array<ViInt32, 3> versions = {0, 0, m_cpldVersion};
    constexpr std::array<ViInt32, 3> items = {2, 3, 4};
    for (size_t k = 0; k < items.size(); ++k) {
        IS_ReportError(QStringLiteral("Morvn_getVersion"),
                       Morvn_getVersion(m_driverHandle, items[k], &versions[k]), __FILE__, __LINE__);
    }
    m_eeprom = QStringLiteral("C%1-D%2").arg(versions[0]).arg(versions[1]);
    m_cpldVersion = versions[2];
}
