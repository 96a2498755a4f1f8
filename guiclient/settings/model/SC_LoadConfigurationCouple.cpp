#include "SC_LoadConfigurationCouple.h"

#include "SC_InstrumentConfiguration.h"
#include "SC_InstrumentSetup.h"
#include "SC_Options.h"
#include "SC_Status.h"
#include "SC_SystemConfiguration.h"

SC_LoadConfigurationCouple::Info::Info(const QString& nameText, const QString& destination,
                                       const QString& modelText, const QString& instrument,
                                       const QString& host, const QString& slotText, const QString& busText,
                                       const QString& device, const QString& crateText)
    : name(nameText), rnDestination(destination), model(modelText), instrumentName(instrument),
      hostName(host), slot(slotText), bus(busText), logicalDevice(device), crate(crateText)
{
    if (SC_SystemConfiguration::instance()->InstrumentConfiguration(instrumentName) != nullptr) {
        eligible = SC_Options::instance()->SelectedInstruments().contains(instrumentName);
    }
}

SC_LoadConfigurationCouple::SC_LoadConfigurationCouple(const Info& info, SC_SetupA* setup,
                                                       SC_InstrumentConfiguration* target)
    : m_info(info), m_target(target), m_setup(setup)
{}

int32_t SC_LoadConfigurationCouple::Apply()
{
    if (!m_info.eligible || !IsComplete()) {
        return 0;
    }
    const int32_t status = m_target->SetSetup(static_cast<SC_InstrumentSetup*>(m_setup));
    if (status != 0) {
        return status;
    }
    // A listener of a write's busy mark may end the library or drop the
    // target's server: the target is forgotten then, and the load ends.
    m_target->SetAttrValue(QStringLiteral("name"), m_info.name);
    if (m_target == nullptr) {
        return static_cast<int32_t>(SC_Status::NotInitialised);
    }
    m_target->SetAttrValue(QStringLiteral("rnDestination"), m_info.rnDestination);
    return m_target == nullptr ? static_cast<int32_t>(SC_Status::NotInitialised) : 0;
}
