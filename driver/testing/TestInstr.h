#pragma once

#include <atomic>
#include <functional>

#include "DDrInstrD1.h"

// An instrument of a test family on one board or a chain of boards. It counts
// the calls the manager makes and can run a test's action inside a call.
class TestInstr : public DDrInstrD1
{
public:
    explicit TestInstr(const DDrInstrId& identifier);
    ~TestInstr() override;

    void BackAnnotate() override {}
    void SaveSetup() override {}
    DDrStatus Update() override;

    DDrStatus MvDrv_calibrate(int32_t type, int32_t modifier, int32_t flags) override;
    DDrStatus MvDrv_calibrateCancel() override;
    DDrStatus MvDrv_configLogicDevice(char* device, char* file, int32_t flags) override;
    DDrStatus MvDrv_getChanDevType(int32_t channel, int32_t* devType) override;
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
    DDrStatus MvDrv_GetRegister(int32_t boardId, const char* name, int32_t unused, uint32_t* value,
                                uint16_t* locked) override;
    DDrStatus MvDrv_SetRegister(int32_t boardId, const char* name, uint32_t unused, uint32_t value,
                                uint16_t lock) override;
    DDrStatus MvDrv_GetRegisterByAddr(int32_t boardId, uint32_t zone, uint32_t address, uint32_t size,
                                      uint32_t* value, uint16_t* flags) override;
    DDrStatus MvDrv_GetRegisterByAddrMulti(int32_t boardId, uint32_t zone, uint32_t address, uint32_t size,
                                           uint32_t count, uint32_t* values, uint16_t* flags) override;
    DDrStatus MvDrv_SetRegisterByAddr(int32_t boardId, uint32_t zone, uint32_t address, uint32_t size,
                                      uint32_t value, uint16_t flags) override;
    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool placementAccepted) override;
    DDrBoard* GetMasterP() const override { return m_master; }
    DDrStatus GetInstrumentGeoPos(int32_t* crate, int32_t* slot) const override;
    HW_Control* GetHW_Control() override { return nullptr; }
    DDrStatus Init_Child(const DDrInstrOptions& options, bool reset) override;
    bool IsSingleInstrument() const override { return m_boards.size() <= 1; }
    bool IsKernelCompatible(bool dmaWanted) const override;
    bool IsSuspended() const override { return m_suspended; }
    DDrStatus Reset() override;
    DDrStatus ResetAndReinit(bool flag) override;
    DDrStatus PowerDevice_Child(bool on, const UTlIniFile& iniFile, const DDrGeoMap& geoMap) override;

    DDrStatus MvDrvD1_acqDone(uint16_t* done) override;
    DDrStatus MvDrvD1_acquireEx(int32_t mode, int32_t flags, int32_t parameters, int32_t reserved) override;
    DDrStatus MvDrvD1_configAvgConfig(int32_t channel, const char* name, void* value,
                                      DDrAvgValueType type) override;
    DDrStatus MvDrvD1_configHorizontal(double sampInterval, double delay) override;
    DDrStatus MvDrvD1_configMemoryEx(uint32_t samplesHigh, uint32_t samplesLow, int32_t segments,
                                     int32_t banks, int32_t flags) override;
    DDrStatus MvDrvD1_configMode(int32_t mode, int32_t modifier, int32_t flags) override;
    DDrStatus MvDrvD1_configSetupArray(int32_t channel, int32_t type, int32_t count, void* data) override;
    DDrStatus MvDrvD1_configVertical(int32_t channel, double fullScale, double offset, int32_t coupling,
                                     int32_t bandwidth) override;
    DDrStatus MvDrvD1_forceTrigEx(int32_t type, int32_t modifier, int32_t flags) override;
    DDrStatus MvDrvD1_getAvgConfig(int32_t channel, const char* name, void* value,
                                   DDrAvgValueType type) override;
    DDrStatus MvDrvD1_getHorizontal(double* sampInterval, double* delay) override;
    DDrStatus MvDrvD1_getMode(int32_t* mode, int32_t* modifier, int32_t* flags) override;
    DDrStatus MvDrvD1_getMemoryEx(uint32_t* samplesHigh, uint32_t* samplesLow, int32_t* segments,
                                  int32_t* banks, int32_t* flags) override;
    DDrStatus MvDrvD1_getSetupArray(int32_t channel, int32_t type, int32_t count, void* data,
                                    int32_t* outCount) override;
    DDrStatus MvDrvD1_getVertical(int32_t channel, double* fullScale, double* offset, int32_t* coupling,
                                  int32_t* bandwidth) override;
    DDrStatus MvDrvD1_readData(int32_t channel, MvReadParameters* parameters, void* data,
                               MvDataDescriptor* descriptor, void* segDescs) override;
    // Waits as the families do: the API lock is given back during the wait.
    DDrStatus MvDrvD1_waitForEndOfAcquisition(int32_t timeoutMs) override;

    // Runs inside the calibration, the wait and the trivial call, with the API
    // lock held (given back during the wait).
    std::function<void()> m_onCalibrate;
    std::function<void()> m_onWait;
    // Runs inside the initialisation of an open, which holds the init mutex
    // but not the API lock.
    std::function<void()> m_onInit;
    std::atomic<int32_t> m_calibrations{0};
    // What a calibration answers.
    DDrStatus m_calibrateStatus;
    std::atomic<int32_t> m_cancels{0};
    std::atomic<int32_t> m_resets{0};
    std::atomic<int32_t> m_reinits{0};
    std::atomic<int32_t> m_inits{0};
    DDrStatus m_reinitStatus;
    // What Update answers, and how often it ran.
    DDrStatus m_updateStatus;
    std::atomic<int32_t> m_updates{0};
    bool m_kernelCompatible = true;

private:
    DDrBoards m_boards;
    DDrBoard* m_master = nullptr;
    bool m_suspended = false;
};
