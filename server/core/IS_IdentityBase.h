#pragma once

#include "Z_String.h"

#include <QMetaType>
#include <QString>

#include <cstdint>

class Z_Property;

// Who an instrument (or one module of a multi-module instrument) is: its
// maker, serial number, where it sits, its model, class, options, firmware
// versions and its numbers of modules, channels and trigger inputs. The
// factories fill it from its source and put it into the instrument's
// identity property, which clients read as text. Copied into the server's
// signals as a record.
class IS_IdentityBase
{
public:
    IS_IdentityBase();
    IS_IdentityBase(const IS_IdentityBase& other) = default;
    IS_IdentityBase& operator=(const IS_IdentityBase& other) = default;
    virtual ~IS_IdentityBase();

    // Fills the record from its source; the base has none.
    virtual void Update();
    // Appends the record's keys to the tree and gives it.
    virtual Z_Property& ToProperty(Z_Property& tree) const;

    // The name becomes the model, followed by "_" and the suffix when the
    // suffix is not 0.
    void SetName(int32_t suffix);
    void SetNameText(const Z_String& name);

    uint32_t DriverHandle() const { return m_driverHandle; }
    const QString& Maker() const { return m_maker; }
    int32_t SerialNumber() const { return m_serialNumber; }
    int32_t ModuleNumber() const { return m_moduleNumber; }
    bool IsModule() const { return m_moduleFlag != 0; }
    const Z_String& DriverKind() const { return m_driverKind; }
    int32_t BusNumber() const { return m_busNumber; }
    int32_t SlotNumber() const { return m_slotNumber; }
    int32_t CrateNumber() const { return m_crateNumber; }
    int32_t PositionInCrate() const { return m_positionInCrate; }
    // A copy: a client renames the instrument in the server's thread while
    // the machines and the auto-store read the name from theirs.
    Z_String Name() const;
    const Z_String& Model() const { return m_model; }
    int32_t Class() const { return m_class; }
    bool IsSimulated() const { return m_simulated != 0; }
    const QString& Eeprom() const { return m_eeprom; }
    int32_t CpldVersion() const { return m_cpldVersion; }
    const QString& OptionsText() const { return m_options; }
    int32_t NbrModules() const { return m_modules; }
    int32_t NbrChannels() const { return m_channels; }
    int32_t TotalExternalTriggers() const { return m_totalExternalTriggers; }
    int32_t ConfigurableExternalTriggers() const { return m_configurableExternalTriggers; }
    int32_t Common() const { return m_common; }
    int32_t Veto() const { return m_veto; }

protected:
    uint32_t m_driverHandle = 0;
    QString m_maker;
    int32_t m_serialNumber = -1;
    int32_t m_moduleNumber = -1;
    uint8_t m_moduleFlag = 0;
    Z_String m_driverKind;
    int32_t m_busNumber = -1;
    int32_t m_slotNumber = -1;
    // Not given by every source (a module's crate, a scope without
    // address): -1 then.
    int32_t m_crateNumber = -1;
    int32_t m_positionInCrate = -1;
    Z_String m_name;
    Z_String m_model;
    int32_t m_class = 0;
    uint8_t m_simulated = 0;
    QString m_eeprom;
    int32_t m_cpldVersion = 0;
    QString m_options;
    int32_t m_modules = 0;
    int32_t m_channels = 0;
    int32_t m_totalExternalTriggers = 0;
    int32_t m_configurableExternalTriggers = 0;
    int32_t m_common = 0;
    int32_t m_veto = 0;
};

Q_DECLARE_METATYPE(IS_IdentityBase)
