#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "DDrInstrD1.h"
#include "MvChannelCodes.h"
#include "MvReadTypes.h"
#include "TRcInstrAcq.h"
#include "TRcSqnceAddress.h"
#include "TRcWformAddress.h"
#include "UTlAttrDouble.h"
#include "UTlAttrLong.h"
#include "UTlVar.h"

class DDrSettlingTime;
class TRcAcqSetup;
class TRcBoard;
class TRcBoardConfA;
class TRcBoardDelay;
class TRcCalFlags;
class TRcChanDesc;
class TRcChannelSetup;
class TRcInstrRead;
class TRcInstrReadStd;
class TRcInstrSetup;
class TRcInstrStateMachine;
class TRcReadDataTimer;
struct MvTOR166CaptureMarginInfo;
struct TRcChanConf;

// The digitizer instrument: one module, or several joined over a sync bus
// with one of them the master. It implements the digitizer operations of
// the C interface and leaves to each family its board configuration,
// setups, acquisition engines, delay calibration and sync-bus type.
// Operations that drive all modules call the slaves first and the master
// last (loads, starts, lock); resets and calibrations take the master
// first. Every operation runs under the instrument's API lock.
class TRcInstr : public DDrInstrD1
{
public:
    static constexpr int32_t MaxModules = 20;

    // Which of the instrument's setups: the user's (changed by the
    // configuration operations), the calibration's, the frequency counter's.
    enum SetupType : int32_t
    {
        SetupUser = 0,
        SetupCalibration = 1,
        SetupFCounter = 2,
    };
    using StartType = TRcInstrAcq::StartType;

    using ChannelsByNumber = std::map<int32_t, const TRcChanDesc*>;
    using ChannelsByName = std::map<std::string, const TRcChanDesc*>;
    using BoardsByNumber = std::map<int32_t, TRcBoard*>;

    explicit TRcInstr(const DDrInstrId& identifier);
    ~TRcInstr() override;

    // The user setup.
    void BackAnnotate() override;
    void SaveSetup() override;
    // Recomputes the user setup and loads it at once when it asks so.
    DDrStatus Update() override;

    DDrStatus MvDrv_calibrate(int32_t type, int32_t channel, int32_t flags) override;
    DDrStatus MvDrv_calLoad(const char* path, int32_t flags) const override;
    DDrStatus MvDrv_calRequired(int32_t channel, uint16_t* required) const override;
    DDrStatus MvDrv_calSave(const char* path, int32_t flags) const override;
    DDrStatus MvDrv_configLogicDevice(char* device, char* file, int32_t modifier) override;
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
    DDrStatus MvDrv_resetMemory() override;
    DDrStatus MvDrv_resumeControl() override;
    DDrStatus MvDrv_setLEDColor(int32_t colour) override;
    DDrStatus MvDrv_suspendControl(bool mode) override;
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
                           bool skipChecks) override;
    DDrBoard* GetMasterP() const override;
    DDrStatus GetInstrumentGeoPos(int32_t* crate, int32_t* position) const override;
    HW_Control* GetHW_Control() override;
    DDrStatus Init_Child(const DDrInstrOptions& options, bool flag) override;
    bool IsSingleInstrument() const override;
    bool IsKernelCompatible(bool dmaWanted) const override;
    bool IsSuspended() const override;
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
    DDrStatus MvDrvD1_waitForEndOfAcquisition(int32_t timeoutMs) override;

    // The start logic; internalStart skips the acquisition-lock test.
    virtual DDrStatus AcquisitionStart(int32_t mode, int32_t flags, int32_t parameters, int32_t reserved,
                                       bool internalStart);
    virtual int32_t GetZKBusType() const = 0;
    virtual TRcBoardConfA* GetBoardConf() const = 0;
    virtual TRcBoardDelay GetDelayCalibration(const TRcInstrSetup& setup) const = 0;
    // The engine that serves the acquisition setup in that view.
    virtual TRcInstrAcq* GetInstrAcqP(const TRcAcqSetup& acq, const UTlVar::Status& view) const = 0;
    virtual TRcInstrAcq* GetInstrAcqPForReadout(const TRcInstrSetup* setup,
                                                const MvReadParameters* parameters) const;
    // The user setup for a type whose setup does not exist.
    virtual TRcInstrSetup* GetSetupP(const SetupType& type) const = 0;
    virtual int32_t GetMaxNbrZkbusModules() const = 0;
    virtual DDrStatus GenerationRunning(bool* running) = 0;
    virtual DDrStatus ReadTDCHistogramHardware(int32_t channel, int32_t count, int32_t* histogram) = 0;
    virtual DDrStatus AcqStart_FromAPI(const SetupType& type, const StartType& start);
    // Stops, loads the whole user setup into the boards and does not start.
    virtual DDrStatus LoadSetupNow();
    // Null when the setup's loaded acquisition mode has no reader here.
    virtual TRcInstrRead* GetInstrReadP(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                        const MvReadDataMode& readMode) const;
    virtual DDrStatus CalibrateBoards(const TRcCalFlags& flags, const DDrInstrOptions& options,
                                      DDrCalProgress& progress, const TRcChanDesc* channel, bool& restart,
                                      bool& interrupted);

    // Acquisition and readout.
    DDrStatus AcqStart_FromCal(const StartType& start);
    DDrStatus AcqRunning(const SetupType& type, bool readHardware, bool* running);
    DDrStatus AcqDataReady(const SetupType& type, bool* ready);
    DDrStatus AcqForceTrigger(const SetupType& type, int32_t triggerType, int32_t modifier, int32_t flags);
    DDrStatus AcqStop(const SetupType& type);
    DDrStatus WaitForProcInterrupt(int32_t timeout);
    DDrStatus AcqLock();
    DDrStatus AcqUnlock();
    bool AcqIsLocked() override;
    DDrStatus GetAcqState(int32_t* state);
    DDrStatus FreeBank(int32_t unused);
    int32_t GetNbrAcquiredSegments();
    int32_t ReadTDCValue(int32_t segment);
    int32_t ReadSparSvValue(int32_t segment);
    // Whether that module reports a running acquisition.
    bool GetCurrentAcquisitionStatus(int32_t module);
    DDrStatus RestoreRegisters(double delayOffset, double delayScale);
    // The readout road; a status code.
    int32_t ReadData(const SetupType& type, const TRcChanDesc& channel, const MvReadParameters* parameters,
                     void* data, MvDataDescriptor* descriptor, void* segDescs);
    // Calibration reads: one segment of the calibration setup's length in
    // read mode 0.
    DDrStatus ReadDataCalChar(const TRcChanDesc& channel, int8_t* buffer, uint32_t size);
    DDrStatus ReadDataCalShort(const TRcChanDesc& channel, int16_t* buffer, uint32_t size);
    DDrStatus ReadDataCalLong(const TRcChanDesc& channel, int32_t* buffer, uint32_t size);
    DDrStatus ReadDataFrqDet(const TRcChanDesc& channel, const MvReadParameters* parameters, void* data,
                             MvDataDescriptor* descriptor, void* segDescs);
    // The older sequence read of the character and real sequence functions.
    DDrStatus ReadSequence(const TRcChanDesc& channel, uint32_t firstSegment, uint32_t nbrSegments,
                           int32_t firstSample, int32_t samplesPerSegment, int32_t segmentStride,
                           MvReadType readType, int32_t arraySize, void* data, double* horPos,
                           double* sampInterval, double* gain, double* offset, int32_t* timeStampsLo,
                           int32_t* timeStampsHi);
    // The older single-waveform read: not supported.
    DDrStatus ReadWform();

    // Configuration.
    DDrStatus ConfigTDCmode(int32_t mask);

    // Calibration.
    bool IsCalibrateCancel(const DDrStatus& status);
    TRcChanConf GetChanConfUser(const TRcChanDesc& channel) const;
    DDrStatus GetCalFilename(const char* text, int32_t flags, std::string& name) const;
    DDrStatus TestCalCurve(const TRcChanDesc& channel, int32_t kind, int32_t value3, double value4,
                           int32_t value5, int32_t value6, int32_t combination1, int32_t combination2,
                           int32_t index, double interval, int32_t value11, int32_t value12, int32_t count,
                           double start, double end, double* x, double* y);
    // The channel's board gets every argument as it came.
    DDrStatus TestCalParam(const TRcChanDesc& channel, int32_t selector, MvFixedFS fullScale, double value4,
                           MvBandWidthLimit bandwidth, int32_t value6, int32_t combination1,
                           int32_t combination2, int32_t adc, double interval, int32_t value11,
                           int32_t value12, int32_t* out, double* outValue);

    // Information and service access.
    DDrStatus GetOverloadStatus(const char* text, void* value);
    DDrStatus TestSRAM(const char* text, int32_t mode, uint32_t parameter, uint32_t* result1,
                       uint32_t* result2);
    DDrStatus TestDDrMemory(const char* text, int32_t pass, int32_t offset1, int32_t offset2,
                            int32_t* result1, int32_t* result2);
    DDrStatus TestAdcCaptureWindow(const char* text, int32_t (*windows)[9],
                                   MvTOR166CaptureMarginInfo* margins);
    DDrStatus AdjustTorAdcCapture(const char* text);
    DDrStatus RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM();

    // The object.
    bool CanDigitize() const { return m_canDigitize; }
    bool CanGenerate() const { return m_canGenerate; }
    void SleepAWhile(const DDrSettlingTime& time) const;
    const TRcChanDesc* GetChanDesc(int32_t number) const;
    const TRcChanDesc* GetChanDesc(const char* name) const;
    const TRcChanDesc* GetDigChanDesc(int32_t number) const;
    const TRcChanDesc* GetDigChanDesc(const char* name) const;
    const TRcChanDesc* GetGenChanDesc(int32_t number) const;
    const TRcChanDesc* GetGenChanDesc(const char* name) const;
    const TRcChanDesc* GetTrigChanDesc(int32_t number) const;
    // The user setup of a digitizer channel or, for a negative number, of
    // that trigger input.
    TRcChannelSetup* GetSetupOfChannel(int32_t number) const;
    // The module a service text selects: null for a number out of the
    // instrument; the master when the text names none.
    TRcBoard* GetModuleNbr(const char* text, const char*& rest, bool& explicitModule) const;
    TRcBoard* GetModule(int32_t module) const;
    int32_t GetNbrOfModules() const { return m_nbrSlaves.Get() + 1; }
    int32_t GetMasterModuleNbr() const { return m_masterModuleNbr; }
    int32_t GetDistanceFromMaster(int32_t module) const;
    int32_t GetLargestDistance() const { return m_largestDistance; }
    bool SupportsFastCal() const { return m_fastCalSupported; }
    TRcInstrStateMachine& GetStateMachine() const { return *m_stateMachine; }
    TRcReadDataTimer& GetReadTimer() const { return *m_readTimer; }
    TRcWformAddress& GetWformAddress() { return m_wformAddress; }
    TRcSqnceAddress& GetSqnceAddress() { return m_sqnceAddress; }
    double GetSimTrigRate() const { return m_simTrigRate.Get(); }
    UTlAttrDouble& GetSimTrigRateAttr() { return m_simTrigRate; }
    int32_t GetCalTimestampDeltaThreshold() const { return m_calTimestampDeltaThreshold.Get(); }

protected:
    // Marks the user setup changed, so the next start loads it whole.
    void SetUserSetupChanged() const;

private:
    TRcInstrSetup& UserSetup() const;
    // Makes the board configuration for the user setup.
    void PrepareBoardConfUser() const;
    // The request of a published setting of the user setup, set alone.
    void RequestValue(int32_t channel, const char* name, double value);
    void RequestEnum(int32_t channel, const char* name, int32_t index);
    void RequestString(int32_t channel, const char* name, const char* text);
    TRcInstrAcq* LoadedEngine(const SetupType& type) const;
    TRcInstrAcq* CoherentEngine(const SetupType& type) const;
    DDrStatus CheckModule(int32_t module, int32_t& index) const;
    // The module a service text selects; none with an invalid-text status.
    DDrStatus ServiceModule(const char* text, const char*& rest, TRcBoard*& module) const;
    DDrStatus WaitUntilArmed();
    // calibrated becomes true when a board of the pass calibrated.
    DDrStatus CalibratePass(const TRcCalFlags& flags, const TRcChanDesc* channel, const std::string& logName,
                            int32_t pass, bool& interrupted, bool& calibrated);
    DDrStatus AnswerInfoKey(const std::string& key, void* value, bool& answered);
    // The flag and name checks of the calibration file operations; the
    // property layer's exceptions become their codes.
    DDrStatus OnCalFile(const char* text, int32_t flags,
                        const std::function<DDrStatus(const std::string&)>& operation) const;
    DDrStatus CalSaveTo(const std::string& fileName, int32_t flags) const;
    // All or nothing: a module that fails puts every module's values back.
    DDrStatus CalLoadFrom(const std::string& fileName) const;
    int32_t ReadCal(const TRcChanDesc& channel, MvReadType type, void* buffer, uint32_t size);

    TRcBoard* m_master = nullptr;
    std::array<TRcBoard*, MaxModules> m_slaves{};
    std::array<TRcBoard*, MaxModules> m_modules{};
    std::array<int32_t, MaxModules> m_distanceFromMaster{};
    int32_t m_largestDistance = 0;
    int32_t m_masterModuleNbr = -1;
    UTlAttrLong m_nbrSlaves;
    UTlAttrLong m_channelCountAttr;
    int32_t m_channelCount = -1;
    bool m_canDigitize = false;
    bool m_canGenerate = false;
    ChannelsByNumber m_channelsByNumber;
    ChannelsByName m_channelsByName;
    BoardsByNumber m_boardsByNumber;
    bool m_fastCalSupported = false;
    UTlAttrDouble m_simTrigRate;
    UTlAttrLong m_calTimestampDeltaThreshold;
    std::unique_ptr<TRcInstrStateMachine> m_stateMachine;
    // A load of the setup at once that the module refused: the setup holds
    // values the module never took, which the next update loads again.
    bool m_loadNowRefused = false;
    std::unique_ptr<TRcReadDataTimer> m_readTimer;
    std::unique_ptr<TRcInstrReadStd> m_readerStd;
    TRcSqnceAddress m_sqnceAddress;
    TRcWformAddress m_wformAddress;
};
