#pragma once

#include "DDrDevProgress.h"
#include "TRcBoardZkbus4.h"

#include <cstdint>
#include <memory>

class DDrLogicDevEEPROM_SPI_GLT;
class DDrLogicDevFPGA;
class DDrLogicDevFlashFPGA;
class DDrLogicDevFlashRegisters;
class DDrLogicDevFlashStorage;
class TRcBoardReadGLT9006;
class TRcDescGLT9006;
class TRcMezzQW1006;

// The board of a GLT9006 VME module: two FPGAs loaded from flash, two QW1006
// mezzanines carrying the channels, an SPI EEPROM and a flash holding FPGA
// images and two data zones. Loading configures and starts the acquisition
// path through the GLT9066 / FRT1066 board library; the two FIFOs are read
// by the family's reader. Acquisition control beyond loading (trigger, stop,
// segments, calibration, tests) is not available.
class TRcBoardGLT9006 : public TRcBoardZkbus4
{
public:
    // Which operations the load needs; the board needs none beyond the load.
    using RequiredOperation = int32_t;

    static constexpr int32_t NbrMezzanines = 2;
    static constexpr int32_t NbrFpgas = 2;
    static constexpr int32_t FlashConfigurations = 7;
    static constexpr int32_t FlashDataZones = 2;
    static constexpr uint32_t FifoWords = 8192;
    // FIFO n is read at FifoAddress + n.
    static constexpr uint32_t FifoAddress = 128;
    static constexpr uint32_t SimulatedZoneWords = 4096;

    // The device's descriptor must be a GLT9006 descriptor; any other throws
    // std::bad_cast.
    TRcBoardGLT9006(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TRcBoardGLT9006() override;

    // The maker the family enters in the board list.
    static DDrBoard* Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);

    // A descriptor whose channels do not fill the two mezzanines' slots in
    // pairs (a count below 0, above 4 or odd) is refused before any part.
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    DDrStatus Clean_Child() override;
    using TRcBoardZkbus4::Init_Child;
    DDrStatus Init_Child(const TRcInstrSetup& setup, bool flag) override;
    // The argument does not matter: the mezzanines are asked to power down.
    DDrStatus PowerDevice(bool on) override;

    DDrStatus AcqRunning(bool* running) override;
    DDrStatus AcqStop() override;
    DDrStatus AcqForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags) override;
    DDrStatus CalibrateMini() override;
    DDrStatus ConfigLogicDevice(const DDrLogicDevId& id, const char* fileName, int32_t mode) override;
    DDrStatus Calibrate_Child(const TRcCalFlags& flags, TRcBoardConfA* conf, bool& changed) override;
    DDrStatus CalLoadFromBuffer(TRcCalBinFileBufferIn& buffer) override;
    DDrStatus CalSaveToBuffer(TRcCalBinFileBufferOut& buffer) override;
    int64_t GetLastCalTimeStamp(const TRcChanConf& conf) const override;
    std::string GetLastCalTimeStampString(const TRcChanConf& conf) const override;
    double GetLastCalTemperature(const TRcChanConf& conf) const override;
    int32_t GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel, const char* query,
                              void* out) override;
    double GetTDCTimePerBin(double sampleRate) const override;
    TRcTriggerCntrlA* GetTrigCntrl() const override { return nullptr; }
    TRcSupportCntrl* GetSupportCntrl() const override { return nullptr; }
    TRcTimebaseCntrlA* GetTimebaseCntrl() const override { return nullptr; }
    TRcChannelCntrlA* GetChannelCntrl(int32_t index) const override;
    TRcLUVCntrl* GetLUVCntrl() const override { return nullptr; }
    TRcBoardRead* GetBoardReadP(const TRcAcqSetup* acq) override;
    int32_t GetTemperature(const int32_t& location) const override;
    bool IsZKBUSCompatibleWith(const TRcBoard* other) const override;
    DDrStatus LoadFullBefore() override;
    DDrStatus LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                       const TRcBoardDelay* delay, AfterLoadType* afterLoad) override;
    DDrStatus LoadFullStart() override;
    DDrStatus LoadPartialAndStart(const TRcAcqSetup& acq) override;
    DDrStatus LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count, int32_t* data,
                            int32_t write, int32_t space, bool flag) override;
    DDrStatus ReadArray(MvReadType type, int32_t flags, const TRcChanDesc& channel, const TRcChanConf& conf,
                        int32_t segment, uint32_t firstSample, int32_t nbrSamples, int32_t nbrDataBits,
                        void* buffer, int64_t segmentAddress, int8_t** dataStart,
                        TRcReadDataTimer* timer) override;
    DDrStatus ReadSequence(MvReadType type, int32_t flags, const TRcChanDesc& channel, uint32_t firstSegment,
                           uint32_t nbrWords, void* buffer, TRcReadDataTimer& timer) override;
    int32_t ReadTDCValue(int32_t segment) override;
    int32_t ReadSparSvValue(int32_t segment) override;
    DDrStatus ReadState(bool& running, bool& preTrigger, bool& postTrigger) override;
    void SetInstrP(TRcInstr* instrument) override;
    using TRcBoard::Reset;
    DDrStatus Reset(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type) override;
    DDrStatus ResetMemory(const TRcInstrSetup& setup) override;
    DDrStatus ResetTimeStamps() override;
    DDrStatus RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM() override;
    DDrStatus TestDDrMemory(const char* name, int32_t pass, int32_t offset1, int32_t offset2,
                            int32_t* result1, int32_t* result2) override;
    DDrStatus TestSRAM(const char* text, int32_t mode, uint32_t parameter, uint32_t* result1,
                       uint32_t* result2) override;
    DDrStatus TestCalCurve(const TRcChanDesc& channel, int32_t kind, int32_t value3, double value4,
                           int32_t value5, int32_t value6, int32_t combination1, int32_t combination2,
                           int32_t index, double interval, int32_t value11, int32_t value12, int32_t count,
                           double start, double end, double* x, double* y) override;
    DDrStatus TestCalParam(const TRcChanDesc& channel, int32_t kind, MvFixedFS fullScale, double value4,
                           MvBandWidthLimit bandwidth, int32_t value6, int32_t combination1,
                           int32_t combination2, int32_t adc, double interval, int32_t value11,
                           int32_t value12, int32_t* out, double* outValue) override;
    DDrStatus WaitForAcquisitionEnd(const TRcAcqSetup& acq, int32_t timeoutMs) override;
    void SetDMAPermission(bool dmaAllowed) override;
    double GetCalTimeEstimateFactor() const override { return 1.0; }
    int32_t NbrBytesInSegmentImage(MvReadType type) const override;
    DDrStatus ReadNbrAcquiredSegments(bool running, bool stoppedByUser, int32_t* count) override;
    DDrStatus ReadDescSeq(int32_t count, bool startOnTrigger, const TRcInstrStateMachine& stateMachine,
                          int32_t flags, int64_t* startIndices, double* horPos, uint32_t* timeStampsLo,
                          uint32_t* timeStampsHi) override;
    DDrStatus ReadDescStd(int32_t segment, bool startOnTrigger, const TRcInstrStateMachine& stateMachine,
                          int32_t flags, int64_t* startIndex, double* horPos, uint32_t* timeStampLo,
                          uint32_t* timeStampHi) override;
    DDrStatus SelfCheck() override;
    DDrStatus WriteLookUpTable(int32_t adc, double value, int32_t target, int32_t count,
                               const int32_t* data) override;

    virtual bool HasDdrController() const;
    // Reads count words of a FIFO into the destination: through the board
    // library on a module in a crate, through the device's data reads on a
    // simulated one.
    virtual DDrStatus ReadFifo(uint32_t count, uint32_t address, uint32_t* destination);
    // The load sequence of the board library; each result code replaces
    // the status when it is larger as an unsigned number.
    virtual DDrStatus AcqPrepareAll(HW_ListExec& list, const TRcInstrSetup* setup, TRcBoardConfA* conf,
                                    const TRcBoardDelay* delay, RequiredOperation* required);

    // Every mode on a simulated module, mode 0 alone on hardware.
    int32_t GetAcqModeMask() const;
    // fpga 0 or 1; kind 3 retries a missing file in the "FPGAPATH=" folder.
    DDrStatus ProgramFPGA(int32_t fpga, const char* path, int32_t kind);
    bool IsDevInRange(const DDrLogicDevId& id) const;
    const TRcDescGLT9006& GetGLT9006Desc() const { return m_desc; }
    TRcMezzQW1006* GetMezzanine(int32_t index) const;
    DDrLogicDevFPGA* GetFpga(int32_t index) const;
    DDrLogicDevFlashStorage* GetFlashStorage() const { return m_flashStorage.get(); }

private:
    DDrStatus InitBoard(const char* text);
    DDrStatus ConfigBlock(const DDrLogicDevId& id, const char* path, int32_t kind);
    DDrStatus ConfigFlash(const DDrLogicDevId& id, const char* path, int32_t kind);
    int32_t AnswerLogDevQuery(const std::string& upper, const char* query, void* out, bool* answered);
    // A status of severity above 1 on a simulated module becomes success.
    DDrStatus ClearedWhenSimulated(const DDrStatus& status) const;

    const TRcDescGLT9006& m_desc;
    DDrDevProgress m_progress;
    std::unique_ptr<TRcMezzQW1006> m_mezzanines[NbrMezzanines];
    std::unique_ptr<TRcBoardReadGLT9006> m_reader;
    std::unique_ptr<DDrLogicDevEEPROM_SPI_GLT> m_eeprom;
    std::unique_ptr<DDrLogicDevFlashRegisters> m_flashRegisters;
    std::unique_ptr<DDrLogicDevFlashFPGA> m_flashFpga;
    std::unique_ptr<DDrLogicDevFlashStorage> m_flashStorage;
    std::unique_ptr<DDrLogicDevFPGA> m_fpgas[NbrFpgas];
};
