#pragma once

#include <cstdint>
#include <memory>

#include "DDrInstr.h"
#include "MvDrvT3.h"
#include "UTlStamp.h"

class DDrDevice;
class DTmChannelSetupA;
class DTmDesc;
class DTmSupportSetupA;

namespace DTm {
class CouplingA;
}

// The base of the time-to-digital instruments: binds the instrument to its
// module's device and descriptor, keeps the two change stamps that tell when
// the settings must be loaded again, and declares the operations the
// time-to-digital C functions reach after a down-cast.
class DTmInstrA : public DDrInstr
{
public:
    // The device's descriptor must be a time-to-digital one; the instrument
    // factory builds this class only for such modules.
    DTmInstrA(const DDrInstrId& identifier, DDrDevice& device);
    ~DTmInstrA() override;

    DDrStatus MvDrv_getChanDevType(int32_t channel, int32_t* devType) override;

    virtual DDrStatus AcqForceTrigger() = 0;
    virtual bool AcqIsLocked() const = 0;
    virtual DDrStatus AcqLock() = 0;
    virtual DDrStatus AcqUnlock() = 0;
    virtual DDrStatus ConfigAcqConditions(double timeout, int32_t flags, int32_t reserved) = 0;
    virtual DDrStatus ConfigMemorySwitch(int32_t switchEnable, int32_t countEvent, int32_t sizeMemory) = 0;
    virtual DDrStatus ConfigMode(int32_t mode, int32_t modifier, int32_t flags) = 0;
    virtual DDrStatus GetAcqConditions(double* timeout, int32_t* flags, int32_t* reserved) = 0;
    virtual DDrStatus GetAcqState(int32_t* state, uint16_t* locked) = 0;
    virtual DDrStatus GetMemorySwitch(int32_t* switchEnable, int32_t* countEvent, int32_t* sizeMemory) = 0;
    virtual DDrStatus GetMode(int32_t* mode, int32_t* modifier, int32_t* flags) = 0;
    virtual UTlSetupBase* GetSetupOfChannel(int32_t index) = 0;
    virtual DTmSupportSetupA* GetSetupOfSupport() = 0;
    virtual DDrStatus OperationRunning(bool* running) = 0;
    virtual DDrStatus OperationStart(int32_t mode, int32_t flags, int32_t params, int32_t reserved,
                                     bool noLockCheck) = 0;
    virtual DDrStatus OperationStop() = 0;
    virtual bool ProcessingRunning() const = 0;
    virtual DDrStatus ProcessingStart(int32_t mode, int32_t flags) = 0;
    virtual DDrStatus ProcessingStop() = 0;
    virtual DDrStatus ReadData(int32_t channel, MvT3ReadParameters* readPar,
                               MvT3DataDescriptor* dataDesc) = 0;
    virtual void SetModifiedFlag();
    virtual DDrStatus SetTemperatureThreshold(int32_t threshold) = 0;
    virtual DDrStatus WaitForOperationEnd(int32_t timeoutMs) = 0;
    virtual DDrStatus WaitForProcessingEnd(int32_t timeoutMs) = 0;

    int32_t InputToTimingNumber(int32_t input) const;
    int32_t TimingToInputNumber(int32_t timing) const;

protected:
    DDrDevice& GetDevice() const { return m_device; }
    const DTmDesc& GetDesc() const { return m_desc; }
    // The settings changed since they were last loaded into the module.
    bool IsLoadNeeded() const { return m_loaded.IsOlderThan(m_modified); }
    void SetLoaded() { m_loaded.Update(); }

private:
    DDrDevice& m_device;
    const DTmDesc& m_desc;
    UTlStamp m_modified;
    UTlStamp m_loaded;
    std::unique_ptr<DTm::CouplingA> m_coupling;
};
