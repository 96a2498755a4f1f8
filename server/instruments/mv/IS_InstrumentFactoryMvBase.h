#pragma once

#include "IS_InstrumentFactoryBase.h"

#include <QString>

#include <cstdint>
#include <vector>

// A detection factory of the driver library: it counts the driver's
// instruments (joining the modules of synchronisation-bus chains first when
// "StartUp/EnableZKBus" asks for it), opens each one of its class's device
// type without calibration, makes its instrument, appends it to the
// server's list, names and reports it; and it declares simulated
// instruments to the driver.
class IS_InstrumentFactoryMvBase : public IS_InstrumentFactoryBase
{
public:
    explicit IS_InstrumentFactoryMvBase(const QString& name);

    int32_t Detect(IS_InstrumentList& list) override;
    // One module: a simulated instrument; more: as many simulated modules
    // on the synchronisation bus, which the next detection joins, and none
    // of a model that the driver knows as of another device type than the
    // one this factory's detection lists.
    int32_t CreateSimulatedModule(const IS_InstrumentDefinition& definition, uint32_t* handle) override;
    // Then closes each single module it declared that its detection passed
    // by, of another class's device type: no factory of the start lists it
    // (the generators' takes no part), and the next start would declare it
    // once more beside it.
    int32_t DetectSimulated(IS_InstrumentList& list, const IS_InstrumentSimulatedList& simulated) override;

    // The driver's message of a status, without its "ERROR: " or
    // "WARNING: " start.
    virtual QString StatusText(uint32_t handle, int32_t status);
    virtual int32_t NbrInstruments(int32_t* count);
    virtual int32_t AutoDefineInstruments(int32_t* count);
    virtual int32_t OpenInstrument(const char* resource, bool identityQuery, bool reset, const char* options,
                                   uint32_t* handle);
    virtual int32_t ModelList(char* buffer, int32_t size) = 0;

    // Enters the digitizer, time-to-digital and generator factories in the
    // server's factory table (classes 1, 3 and 4).
    static void RegisterFactories();

protected:
    // The driver's device type of the class's instruments; 0 accepts any.
    int32_t AcceptedDeviceType() const;

private:
    // Opens, makes, appends, names and reports the instrument of index i;
    // the live handle of a failed open joins the refused ones.
    void DetectIndex(IS_InstrumentList& list, int32_t index, const QByteArray& options,
                     std::vector<uint32_t>& refused);

    // The handles of the single simulated modules the start's declaration
    // by this factory made.
    std::vector<uint32_t> m_declared;
};
