#pragma once

#include "MvExport.h"

#include <QString>

#include <cstdint>

class SC_InstrumentConfiguration;
class SC_SetupA;

// One instrument configuration of a configuration file paired with the
// instrument of the system that receives it (its target) and with the
// instrument setup the file names. Neither is owned.
class MV_EXPORT SC_LoadConfigurationCouple
{
public:
    // The texts of the file's node and whether the couple may be applied:
    // an instrument the system knows must be selected.
    struct MV_EXPORT Info
    {
        // Throws Z_Exception (0x800A3004) without a system configuration.
        Info(const QString& name, const QString& rnDestination, const QString& model,
             const QString& instrumentName, const QString& hostName, const QString& slot, const QString& bus,
             const QString& logicalDevice, const QString& crate);

        bool eligible = true;
        QString name;
        QString rnDestination;
        QString model;
        QString instrumentName;
        QString hostName;
        QString slot;
        QString bus;
        QString logicalDevice;
        QString crate;
    };

    SC_LoadConfigurationCouple(const Info& info, SC_SetupA* setup, SC_InstrumentConfiguration* target);

    const QString& Name() const { return m_info.name; }
    const QString& RnDestination() const { return m_info.rnDestination; }
    const QString& Model() const { return m_info.model; }
    const QString& InstrumentName() const { return m_info.instrumentName; }
    const QString& HostName() const { return m_info.hostName; }
    const QString& Slot() const { return m_info.slot; }
    const QString& Bus() const { return m_info.bus; }
    const QString& LogicalDevice() const { return m_info.logicalDevice; }
    const QString& Crate() const { return m_info.crate; }
    bool IsEligible() const { return m_info.eligible; }
    SC_InstrumentConfiguration* Target() const { return m_target; }
    void SetTarget(SC_InstrumentConfiguration* target) { m_target = target; }
    SC_SetupA* Setup() const { return m_setup; }
    bool IsComplete() const { return m_target != nullptr && m_setup != nullptr; }
    // Sets the setup, then "name" and "rnDestination", on the target of an
    // eligible complete couple; the setup's status, NotInitialised when the
    // target went meanwhile, 0 otherwise.
    int32_t Apply();

private:
    Info m_info;
    SC_InstrumentConfiguration* m_target;
    SC_SetupA* m_setup;
};
