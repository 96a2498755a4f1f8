#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class IS_IdentityBase;
class IS_InstrumentBase;
class IS_InstrumentDefinition;
class IS_InstrumentList;
class IS_InstrumentSimulatedList;
class MV_StatusEmitter;

// A detection factory of one instrument class: it finds the instruments of
// its class, appends them to the server's list and names them, and declares
// simulated ones. Declared here with what the server calls and the small
// shared steps; the factories of each class complete it.
class IS_InstrumentFactoryBase
{
public:
    // Reads "StartUp/EnableDMA" and "StartUp/EnableZKBus" and makes the
    // factory's emitter, attached to the server collector.
    explicit IS_InstrumentFactoryBase(const QString& name);
    virtual ~IS_InstrumentFactoryBase();
    IS_InstrumentFactoryBase(const IS_InstrumentFactoryBase&) = delete;
    IS_InstrumentFactoryBase& operator=(const IS_InstrumentFactoryBase&) = delete;

    // Appends every instrument of the class that the list does not hold
    // yet; gives a status.
    virtual int32_t Detect(IS_InstrumentList& list) = 0;
    // Declares one simulated instrument; a negative status on failure.
    virtual int32_t CreateSimulatedModule(const IS_InstrumentDefinition& definition, uint32_t* handle);
    // Declares the simulated instruments of the class, then detects once.
    virtual int32_t DetectSimulated(IS_InstrumentList& list, const IS_InstrumentSimulatedList& simulated);
    virtual int32_t InstrumentClass() const = 0;
    virtual std::unique_ptr<IS_InstrumentBase>
    CreateInstrument(std::unique_ptr<IS_IdentityBase> identity) = 0;
    // The identity's name: its model, with "_" and the number of list
    // instruments already named after the model when there are any.
    virtual void NameInstrument(IS_InstrumentList& list, IS_InstrumentBase& instrument);

    MV_StatusEmitter* Emitter() const { return m_emitter.get(); }

protected:
    int32_t m_dmaEnabled = 1;
    int32_t m_zkBusEnabled = 1;

private:
    std::unique_ptr<MV_StatusEmitter> m_emitter;
};
