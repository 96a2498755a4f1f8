#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "DTmInstrA.h"
#include "DTmParametersTDC.h"

class DTmBoardTDC;
class DTmChannelSetupStd;
class DTmChannelSetupVeto;
class DTmMemorySetup;
class DTmSupportSetupTDC;

// The instrument of one time-to-digital converter module: owns the module's
// setups, loads them into the board when they changed since the last start,
// and runs the acquisition cycle (prepare, start, arm, poll or wait, stop,
// read and convert) on its single board.
class DTmInstrTDC : public DTmInstrA
{
public:
    enum OperationState : int32_t
    {
        StateIdle = 0,
        StateRunning = 1,
        StateEnded = 2
    };
    static constexpr int32_t MaxInputs = 13;

    DTmInstrTDC(const DDrInstrId& identifier, DDrDevice& device);
    ~DTmInstrTDC() override;

    // The maker the family enters in the instrument factory.
    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice* device);

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;

    DDrStatus MvDrv_calibrate(int32_t type, int32_t modifier, int32_t flags) override;
    DDrStatus MvDrv_configLogicDevice(char* device, char* file, int32_t modifier) override;
    DDrStatus MvDrv_getInstrumentData(char* name, int32_t* serial, int32_t* bus,
                                      int32_t* slot) const override;
    DDrStatus MvDrv_getInstrumentDataEx(char* name, uint32_t nameSize, char* serial, uint32_t serialSize,
                                        uint32_t* bus, uint32_t* slot, uint32_t* crate,
                                        uint32_t* posInCrate) const override;
    DDrStatus MvDrv_getInstrumentInfo(const char* query, void* result) override;
    int32_t MvDrv_getNumberOfChannels() const override;
    DDrStatus MvDrv_getVersion(int32_t item, int32_t* version) const override;
    DDrStatus MvDrv_getState(int32_t* state, uint16_t* locked, int32_t* third) override;
    DDrStatus MvDrv_hardwareRegister(int32_t index, int32_t function, void* pointer) override;
    DDrStatus MvDrv_logicDeviceIO(char* device, int32_t registerId, int32_t count, int32_t* values,
                                  int32_t readWrite, int32_t modifier, bool internal) override;
    DDrStatus MvDrv_resumeControl() override;
    DDrStatus MvDrv_setLEDColor(int32_t colour) override;
    DDrStatus MvDrv_suspendControl(bool suspend) override;
    DDrStatus MvDrv_GetRegister(int32_t module, const char* name, int32_t unused, uint32_t* value,
                                uint16_t* locked) override;
    DDrStatus MvDrv_SetRegister(int32_t module, const char* name, uint32_t unused, uint32_t value,
                                uint16_t lock) override;
    DDrStatus MvDrv_GetRegisterByAddr(int32_t module, uint32_t zone, uint32_t address, uint32_t size,
                                      uint32_t* value, uint16_t* flags) override;
    DDrStatus MvDrv_GetRegisterByAddrMulti(int32_t module, uint32_t zone, uint32_t address, uint32_t size,
                                           uint32_t count, uint32_t* values, uint16_t* flags) override;
    DDrStatus MvDrv_SetRegisterByAddr(int32_t module, uint32_t zone, uint32_t address, uint32_t size,
                                      uint32_t value, uint16_t flags) override;
    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool placementAccepted) override;
    DDrBoard* GetMasterP() const override;
    DDrStatus GetInstrumentGeoPos(int32_t* crate, int32_t* slot) const override;
    HW_Control* GetHW_Control() override;
    DDrStatus Init_Child(const DDrInstrOptions& options, bool flag) override;
    bool IsSingleInstrument() const override { return true; }
    bool IsKernelCompatible(bool /*dmaWanted*/) const override { return true; }
    bool IsSuspended() const override;
    DDrStatus Reset() override;
    DDrStatus ResetAndReinit(bool flag) override;
    DDrStatus PowerDevice_Child(bool on, const UTlIniFile& iniFile, const DDrGeoMap& geoMap) override;

    DDrStatus AcqForceTrigger() override;
    bool AcqIsLocked() const override;
    DDrStatus AcqLock() override;
    DDrStatus AcqUnlock() override;
    DDrStatus ConfigAcqConditions(double timeout, int32_t flags, int32_t reserved) override;
    DDrStatus ConfigMemorySwitch(int32_t switchEnable, int32_t countEvent, int32_t sizeMemory) override;
    DDrStatus ConfigMode(int32_t mode, int32_t modifier, int32_t flags) override;
    DDrStatus GetAcqConditions(double* timeout, int32_t* flags, int32_t* reserved) override;
    DDrStatus GetAcqState(int32_t* state, uint16_t* locked) override;
    DDrStatus GetMemorySwitch(int32_t* switchEnable, int32_t* countEvent, int32_t* sizeMemory) override;
    DDrStatus GetMode(int32_t* mode, int32_t* modifier, int32_t* flags) override;
    UTlSetupBase* GetSetupOfChannel(int32_t index) override;
    DTmSupportSetupA* GetSetupOfSupport() override;
    DDrStatus OperationRunning(bool* running) override;
    DDrStatus OperationStart(int32_t mode, int32_t flags, int32_t params, int32_t reserved,
                             bool noLockCheck) override;
    DDrStatus OperationStop() override;
    bool ProcessingRunning() const override { return false; }
    DDrStatus ProcessingStart(int32_t mode, int32_t flags) override;
    DDrStatus ProcessingStop() override;
    DDrStatus ReadData(int32_t channel, MvT3ReadParameters* readPar, MvT3DataDescriptor* dataDesc) override;
    DDrStatus SetTemperatureThreshold(int32_t threshold) override;
    DDrStatus WaitForOperationEnd(int32_t timeoutMs) override;
    DDrStatus WaitForProcessingEnd(int32_t timeoutMs) override;

    // The numerically largest code of the setups' parameter writes.
    int32_t MakeParameters(DTmParametersTDC* parameters);
    uint32_t MakeInputFlags() const;
    uint32_t MakeInputFlags(uint32_t timingFlags) const;
    uint32_t MakeTimingFlags(uint32_t inputFlags) const;
    // Fills the caller's array behind its 4-byte aligned start with the
    // records of a load type and describes them.
    DDrStatus LoadData(int32_t loadType, const MvT3ReadParameters& readPar, MvT3DataDescriptor* dataDesc);
    DDrStatus ComputeTimes(int32_t loadType, int32_t dataType, MvT3DataDescriptor* dataDesc) const;
    int32_t GetCalibrationTimeEstimate() const;
    // The sensor's temperature in whole degrees, and the status of its read.
    DDrStatus GetTemperature(int32_t& celsius);

    OperationState GetOperationState() const { return m_operationState; }
    const DTmParametersTDC& GetCurrentParameters() const { return m_parameters; }
    DTmBoardTDC* GetBoard() const { return m_board; }

private:
    bool IsModel(int32_t model) const;
    int32_t NbrInputs() const;
    // Each visits the setups in the order channels 0 to N, veto, support,
    // memory.
    template <typename Visit> void ForEachSetup(Visit visit);
    // Sets an attribute of the instrument's list when its value differs,
    // updating the modified stamp; the status of the set, or success.
    DDrStatus SetLongIfDiffers(const char* name, int32_t value);
    DDrStatus SetDoubleIfDiffers(const char* name, double value);
    int32_t GetLong(const char* name);
    double GetDouble(const char* name);
    DDrStatus LoadSetupsIfChanged();
    DDrStatus WaitUntilArmed(DDrStatus status);
    DDrStatus CalibrateBoard(int32_t type, int32_t flags);

    OperationState m_operationState = StateIdle;
    // Counts the operations started, so that a wait tells the end of the
    // operation it waited for from one started while it waited.
    uint32_t m_operationsStarted = 0;
    // A module switched off, reset or given its logic again holds no
    // acquisition, and a calibrated one only the calibration's, though its
    // memory and status may still read as an acquisition's: its reads find
    // no data until an operation starts again.
    bool m_acquisitionLost = false;
    DTmBoardTDC* m_board = nullptr;
    std::array<std::unique_ptr<DTmChannelSetupStd>, MaxInputs> m_channelSetups;
    std::unique_ptr<DTmChannelSetupVeto> m_vetoSetup;
    std::unique_ptr<DTmSupportSetupTDC> m_supportSetup;
    std::unique_ptr<DTmMemorySetup> m_memorySetup;
    DTmParametersTDC m_parameters = DTmParametersTDC::Default;
};
