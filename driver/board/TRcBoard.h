#pragma once

#include "DDrBoard.h"
#include "MvCalParam.h"
#include "MvChannelCodes.h"
#include "MvReadTypes.h"
#include "TRcBaseCntrl.h"
#include "TRcCalPartList.h"
#include "TRcSupportSetup.h"
#include "UTlAttrLong.h"
#include "UTlAttrLongFunction.h"
#include "UTlAttrLongFunction1.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DDrLogicDevCPLDFe;
class DDrLogicDevId;
class DDrSettlingTime;
class HW_RegisterA;

class TRcAcqSetup;
class TRcBoardConfA;
class TRcBoardDelay;
class TRcBoardRead;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcCalFlags;
class TRcCalStatus;
class TRcCalTimers;
class TRcChanConf;
class TRcChanDesc;
class TRcChannelCntrlA;
class TRcDescBoardA;
class TRcDescChanA;
class TRcDescSupportA;
class TRcDescTbExtA;
class TRcDescTrigA;
class TRcInstr;
class TRcInstrSetup;
class TRcLUVCntrl;
class TRcReadDataTimer;
class TRcSimBoardA;
class TRcSupportCntrl;
class TRcTbSetup;
class TRcTimebaseCntrlA;
class TRcTriggerCntrlA;
struct MvTOR166CaptureMarginInfo;

// The base of every digitizer, averager and generator board: a module whose
// descriptor is a digitizer descriptor, seen through the faces its parts and
// channels read. It adds the attributes every board shows, the channel
// look-ups, the front-end CPLD programmer, the calibration part list and
// timers, and the operations through which the instrument drives the board;
// what differs between families is left to the sync-bus bases and the family
// boards. Its index in its instrument (its board identifier) numbers its
// channels' trigger sources. Every operation runs under the instrument's
// lock; the board holds none of its own.
class TRcBoard : public DDrBoard
{
public:
    // What the instrument does after a full load: the engine hands it on
    // as its after-start type, and any but 1 calls the instrument's
    // after-start step.
    enum AfterLoadType : int32_t
    {
        AfterLoadNothing = 0,
        AfterLoadStart = 1,
        // The load restarted the sampling clock and re-adjusted the
        // acquisition controller's capture of the converters.
        AfterLoadCaptureAdjusted = 2,
    };
    using ChannelsByNumber = std::map<int32_t, const TRcChanDesc*>;
    using ChannelsByName = std::map<std::string, const TRcChanDesc*>;
    using BoardsByNumber = std::map<int32_t, TRcBoard*>;

    // Location codes of GetTemperature.
    static constexpr int32_t TempMainBoard = 0;
    static constexpr int32_t TempFrontEnd = 1;
    static constexpr int32_t TempFirstADC = 2;
    static constexpr int32_t TempFPGABus = 10;
    // Bounds of a computed calibration time estimate, in milliseconds.
    static constexpr int32_t MinCalTimeMs = 1000;
    static constexpr int32_t MaxCalTimeMs = 10000000;
    // The query copy of the information calls.
    static constexpr size_t QueryBytes = 256;

    // The module's descriptor must have all five faces; any other throws
    // std::bad_cast.
    TRcBoard(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    // A board destroyed without cleaning withdraws its attributes first.
    ~TRcBoard() override;

    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    DDrStatus Init_Child(bool flag) override;
    DDrStatus PowerDevice(bool on) override;

    virtual DDrStatus AcqRunning(bool* running) = 0;
    virtual DDrStatus AcqStop() = 0;
    virtual DDrStatus AcqForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier,
                                      int32_t flags) = 0;
    // Enters the digitizer channels and external triggers by user number;
    // an existing key keeps its entry.
    virtual void AddChannels(ChannelsByNumber& byUserNbr, ChannelsByName& byName,
                             BoardsByNumber& boardOfUserNbr);
    virtual DDrStatus AcqLock() = 0;
    virtual DDrStatus AcqUnlock() = 0;
    virtual bool AcqIsLocked() = 0;
    virtual DDrStatus Calibrate(const TRcCalFlags& flags, const DDrInstrOptions& options, TRcBoardConfA* conf,
                                bool& changed);
    virtual DDrStatus CalibrateMini() = 0;
    virtual DDrStatus ConfigLogicDevice(const DDrLogicDevId& id, const char* fileName, int32_t mode);
    virtual DDrStatus Calibrate_Child(const TRcCalFlags& flags, TRcBoardConfA* conf, bool& changed) = 0;
    virtual DDrStatus CalLoadFromBuffer(TRcCalBinFileBufferIn& buffer) = 0;
    virtual DDrStatus CalRequired(const TRcChanConf& conf, uint16_t* required, int32_t maxAgeSeconds);
    virtual DDrStatus CalSaveToBuffer(TRcCalBinFileBufferOut& buffer) = 0;
    virtual DDrStatus GetCPLDVersion(int32_t* version) = 0;
    // Seconds since the epoch.
    virtual int64_t GetLastCalTimeStamp(const TRcChanConf& conf) const = 0;
    virtual std::string GetLastCalTimeStampString(const TRcChanConf& conf) const = 0;
    virtual double GetLastCalTemperature(const TRcChanConf& conf) const = 0;
    // A status code; the long at out holds 0 unless the query's handler
    // writes it.
    virtual int32_t GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel,
                                      const char* query, void* out);
    virtual int32_t GetNbrOfChannels() const;
    virtual double GetTDCTimePerBin(double sampleRate) const = 0;
    virtual TRcTriggerCntrlA* GetTrigCntrl() const = 0;
    virtual TRcSupportCntrl* GetSupportCntrl() const = 0;
    virtual TRcTimebaseCntrlA* GetTimebaseCntrl() const = 0;
    virtual TRcChannelCntrlA* GetChannelCntrl(int32_t index) const = 0;
    virtual TRcLUVCntrl* GetLUVCntrl() const = 0;
    virtual TRcBoardRead* GetBoardReadP(const TRcAcqSetup* acq) = 0;
    // Degrees Celsius at a location: 0 main board, 1 front end, 2 + n
    // converter n, 10 the FPGA bus, 11 and 12 the FPGAs.
    virtual int32_t GetTemperature(const int32_t& location) const;
    virtual bool HasSARSupport(bool zkbusInUse) const = 0;
    virtual DDrStatus Init_Child(const TRcInstrSetup& setup, bool flag);
    virtual bool IsZKBUSCompatibleWith(const TRcBoard* other) const;
    virtual DDrStatus LoadFullBefore() = 0;
    virtual DDrStatus LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                               const TRcBoardDelay* delay, AfterLoadType* afterLoad) = 0;
    virtual DDrStatus LoadFullStart() = 0;
    virtual DDrStatus LoadPartialAndStart(const TRcAcqSetup& acq) = 0;
    virtual DDrStatus LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count, int32_t* data,
                                    int32_t write, int32_t space, bool flag) = 0;
    virtual DDrStatus MezzIOGenChange(const TRcInstrSetup* setup);
    // Transfers one standard waveform into the buffer, which holds up to 7
    // spare bytes for alignment before the data; dataStart receives where
    // the first sample lies.
    virtual DDrStatus ReadArray(MvReadType type, int32_t flags, const TRcChanDesc& channel,
                                const TRcChanConf& conf, int32_t segment, uint32_t firstSample,
                                int32_t nbrSamples, int32_t nbrDataBits, void* buffer, int64_t segmentAddress,
                                int8_t** dataStart, TRcReadDataTimer* timer) = 0;
    // Transfers nbrWords 32-bit words of a sequence acquisition.
    virtual DDrStatus ReadSequence(MvReadType type, int32_t flags, const TRcChanDesc& channel,
                                   uint32_t firstSegment, uint32_t nbrWords, void* buffer,
                                   TRcReadDataTimer& timer) = 0;
    virtual int32_t ReadTDCValue(int32_t segment) = 0;
    virtual int32_t ReadSparSvValue(int32_t segment) = 0;
    virtual DDrStatus ReadState(bool& running, bool& preTrigger, bool& postTrigger) = 0;
    virtual DDrStatus SetOdlTxDataRateRegister(const TRcSupportSetup::OdlTxBitRateType& rate);
    virtual void SetInstrP(TRcInstr* instrument) = 0;
    virtual DDrStatus Reset(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type) = 0;
    virtual DDrStatus ResetMemory(const TRcInstrSetup& setup) = 0;
    virtual DDrStatus ResetTimeStamps() = 0;
    virtual DDrStatus RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM() = 0;
    virtual DDrStatus AdjustTorAdcCapture(const char* text);
    // Rows of nine window values; two margin records per row.
    virtual DDrStatus TestAdcCaptureWindow(const char* text, int32_t (*windows)[9],
                                           MvTOR166CaptureMarginInfo* margins);
    virtual DDrStatus TestDDrMemory(const char* name, int32_t pass, int32_t offset1, int32_t offset2,
                                    int32_t* result1, int32_t* result2) = 0;
    virtual DDrStatus TestSRAM(const char* text, int32_t mode, uint32_t parameter, uint32_t* result1,
                               uint32_t* result2);
    virtual DDrStatus TestCalCurve(const TRcChanDesc& channel, int32_t kind, int32_t value3, double value4,
                                   int32_t value5, int32_t value6, int32_t combination1, int32_t combination2,
                                   int32_t index, double interval, int32_t value11, int32_t value12,
                                   int32_t count, double start, double end, double* x, double* y) = 0;
    // A calibration test read of one value: every argument of the service
    // call as it came, for the board family to interpret.
    virtual DDrStatus TestCalParam(const TRcChanDesc& channel, int32_t kind, MvFixedFS fullScale,
                                   double value4, MvBandWidthLimit bandwidth, int32_t value6,
                                   int32_t combination1, int32_t combination2, int32_t adc, double interval,
                                   int32_t value11, int32_t value12, int32_t* out, double* outValue) = 0;
    virtual DDrStatus WaitForAcquisitionEnd(const TRcAcqSetup& acq, int32_t timeoutMs) = 0;
    virtual DDrStatus CalLoadFromEeprom(TRcBoardConfA* conf, const TRcCalFlags& flags, TRcCalStatus& status);
    virtual DDrStatus CalSaveToEeprom(TRcBoardConfA* conf, const TRcCalFlags& flags, DDrStatus& status);
    virtual void SetDMAPermission(bool dmaOff) = 0;
    virtual double GetCalTimeEstimateFactor() const = 0;

    const TRcDescBoardA& GetBoardDesc() const { return m_boardDesc; }
    const TRcDescTrigA& GetTrigDesc() const { return m_trigDesc; }
    const TRcDescSupportA& GetSupportDesc() const { return m_supportDesc; }
    const TRcDescTbExtA& GetTbExtDesc() const { return m_tbExtDesc; }
    const TRcDescChanA& GetChannelsDesc() const { return m_channelsDesc; }
    TRcCalPartList& GetCalPartList() { return m_calPartList; }
    // Null outside creation.
    TRcCalTimers* GetCalTimers() const { return m_calTimers.get(); }
    DDrLogicDevCPLDFe* GetFeCpld() const { return m_feCpld.get(); }

    // Channels at or beyond the last digitizer channel give the last one; -1
    // the first external trigger, any other negative number the second.
    TRcChanDesc* GetDigChanDesc(int32_t channel) const;
    // "Ch <n> (<name>, <type>[, Status: ERROR]), " for every channel and
    // external trigger.
    std::string GetChanInfos() const;
    int32_t GetNbrADCBitsOfChan1() const;
    // Null when the device is not simulated.
    TRcSimBoardA* GetSimBoard() const;
    bool CanGenerate() const;
    bool CanDigitize() const;
    void RestoreOriginalMemDepth();
    void SetMemDepthPerChanInSamples(uint64_t samples, int32_t value);
    DDrStatus Reset(const TRcInstrSetup& setup);
    void SleepAWhile(const DDrSettlingTime& time);

    // Milliseconds; -1 for a fast estimate of a board without fast
    // calibration.
    int32_t GetCalibrationTimeEstimate(int32_t nbrPaths, bool fast) const;
    bool SupportFastCal() const;
    int32_t GetHasCapability(const TRcInstrSetup& setup, const char* query, void* out);
    // The text after "CPLDOFFE": "CH<n> VAR<v>".
    int32_t GetCPLDInfo(const char* text, void* out);
    int32_t HardwareRegister(int32_t index, int32_t code, void* out);
    DDrStatus GetVersion(int32_t item, int32_t* out);
    DDrStatus GetInstrumentData(int32_t* serial, int32_t* bus, int32_t* slot) const;
    DDrStatus SetLEDColor(int32_t colour);
    // The instrument's setup on the simulated inputs; a real device is left
    // untouched.
    void LoadSimulatedSetup(const TRcInstrSetup& setup);
    DDrStatus WaitForProcInterrupt(int32_t timeoutMs);
    // The digitizer controller (or generator) of a "TOR" chip.
    DDrStatus WhereIsMyTor(const DDrLogicDevId& id, int32_t* digitizer, int32_t* generator) const;
    int32_t GetMaxNbrSamplesPerChannel(const TRcAcqSetup& acq, const TRcTbSetup& tb) const;

    // The clock that calibrations stamp their records with and CalRequired
    // reads, in seconds since the epoch; tests put another in place.
    // SetClock returns the one it replaces.
    using Clock = int64_t (*)();
    static Clock SetClock(Clock clock);
    static int64_t Now();

protected:
    UTlLogFile* GetCalLogFile() const { return m_calLogFile; }
    DDrCalProgress* GetCalProgress() const { return m_calProgressP; }

private:
    void AddTemperatureAttribute(const char* name, const char* member, int32_t location, bool listed);
    void WithdrawAttributes();
    void AppendCalibrationHeader(const char* enabledOptions);
    int32_t AnswerChannelQuery(const TRcInstrSetup& setup, const TRcChanDesc* channel, const char* upper,
                               void* out);

    TRcCalPartList m_calPartList;
    const TRcDescBoardA& m_boardDesc;
    const TRcDescTrigA& m_trigDesc;
    const TRcDescSupportA& m_supportDesc;
    const TRcDescTbExtA& m_tbExtDesc;
    const TRcDescChanA& m_channelsDesc;
    std::unique_ptr<TRcCalTimers> m_calTimers;
    UTlAttrLong m_calExtCkModes;
    UTlAttrLongFunction<TRcBoard> m_nbrADCBits_func;
    UTlAttrLongFunction1<TRcBoard, int32_t> m_temperatureFunc;
    std::vector<std::unique_ptr<UTlAttrLongFunction1<TRcBoard, int32_t>>> m_tempAttrs;
    UTlAttrLong m_tdcNbrAdcCodes;
    std::vector<HW_RegisterA*> m_regTable;
    bool m_regTableBuilt = false;
    std::unique_ptr<DDrLogicDevCPLDFe> m_feCpld;
    UTlLogFile* m_calLogFile = nullptr;
    DDrCalProgress* m_calProgressP = nullptr;
    bool m_listed = false;
};

// The "TEMPERATURE [n] [sensor]" query of a board, upper case; a status code.
int32_t GetTemperature(TRcBoard* board, const char* query, void* out);
