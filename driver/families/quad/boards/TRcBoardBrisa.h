#pragma once

#include "TRcBoardZkbus3.h"
#include "TRcCalDescBrisa.h"
#include "TRcCalTemperatureCache.h"
#include "TRcDescBoardA.h"
#include "TRcFpgaFirmwareBrisa.h"

#include <array>
#include <cstdint>
#include <memory>

class HW_ListExec;
class HW_Reg32BitWO;
class TRcAveragerCntrlBrisa;
class TRcBoardReadBrisa;
class TRcBoardReadOptions;
class TRcCalibratorBrisa;
class TRcCalibratorMeasuresA;
class TRcDescBrisa;
class TRcMezzanineA;
class TRcReadDataTimer;
class TRcSystemMonitor;
class TRcTOR166;
class TRcTimebaseCntrlBrisa;
class TRcTriggerCntrlStd;

// The board of one Brisa module: a quad-ADC mezzanine, the TOR166
// acquisition controller, the FPGA firmware with its averager, system
// monitor, SRAM and DDR2 banks, and the FEN863 clock and TDC behind the
// Brisa timebase control. It builds its parts in a fixed order, runs their
// register work in named lists in a fixed order (order is behaviour: the
// words reach the module in it), merges their statuses, and decides which
// channel a path lets be read, when the TOR166-to-ADC capture is adjusted
// again, which calibration runs and which acquisition modes the firmware
// offers. A descriptor whose timebase is not the Brisa one gives a board
// without timebase control: every operation that would drive it answers
// MORVANE_ERROR_NOT_SUPPORTED and touches nothing.
class TRcBoardBrisa : public TRcBoardZkbus3
{
public:
    static constexpr int32_t TimebaseBrisa = 11;
    static constexpr int32_t NbrMezzanineSlots = 4;
    static constexpr uint32_t DeviceInitValue = 0x304;
    static constexpr uint32_t AcqTimeOutBit = 0x8000;
    static constexpr uint32_t InterruptFailed = 0xFFFFFFFF;
    static constexpr uint32_t SlowIOAddress[3] = {0xA70, 0xA74, 0xA78};
    static constexpr uint32_t PcieDeviceStatusOffset = 0x68;
    static constexpr uint32_t PcieLinkStatusOffset = 0x70;
    static constexpr uint32_t PcieFatalErrorBit = 1U << 18;
    static constexpr uint32_t PcieLinkTrainingErrorBit = 1U << 26;
    static constexpr uint32_t HistogramBytes = 0x4000;
    static constexpr int32_t AdjustTries = 3;

    // The device's descriptor must be a Brisa descriptor; any other throws
    // std::bad_cast.
    TRcBoardBrisa(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TRcBoardBrisa() override;

    static DDrBoard* Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);

    // Refuses a descriptor with more digitizer channels than the
    // mezzanine's channel controls before it makes any part.
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    DDrStatus Clean_Child() override;
    // Powers the board down whatever the flag: the instrument initialises
    // it again afterwards.
    DDrStatus PowerDevice(bool on) override;
    using TRcBoardZkbus3::Init_Child;
    DDrStatus Init_Child(const TRcInstrSetup& setup, bool flag) override;

    DDrStatus AcqRunning(bool* running) override;
    DDrStatus AcqStop() override;
    DDrStatus AcqForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags) override;
    DDrStatus CalibrateMini() override;
    DDrStatus Calibrate_Child(const TRcCalFlags& flags, TRcBoardConfA* conf, bool& calibrated) override;
    DDrStatus CalLoadFromBuffer(TRcCalBinFileBufferIn& buffer) override;
    DDrStatus CalSaveToBuffer(TRcCalBinFileBufferOut& buffer) override;
    int64_t GetLastCalTimeStamp(const TRcChanConf& conf) const override;
    std::string GetLastCalTimeStampString(const TRcChanConf& conf) const override;
    double GetLastCalTemperature(const TRcChanConf& conf) const override;
    double GetTDCTimePerBin(double sampleRate) const override;
    TRcTriggerCntrlA* GetTrigCntrl() const override;
    TRcSupportCntrl* GetSupportCntrl() const override { return m_support.get(); }
    TRcTimebaseCntrlA* GetTimebaseCntrl() const override;
    TRcChannelCntrlA* GetChannelCntrl(int32_t index) const override;
    TRcLUVCntrl* GetLUVCntrl() const override { return m_luv.get(); }
    TRcBoardRead* GetBoardReadP(const TRcAcqSetup* acq) override;
    // Sources 2 to 5 are the mezzanine slots' ADCs, 6 to 9 answer -1.
    int32_t GetTemperature(const int32_t& location) const override;
    bool HasSARSupport(bool zkbusInUse) const override;
    bool IsZKBUSCompatibleWith(const TRcBoard* other) const override;
    DDrStatus LoadFullBefore() override;
    // A failed load forgets the FEN863 words, so that the next one restarts
    // the clock.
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
    using TRcBoardZkbus3::Reset;
    DDrStatus Reset(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type) override;
    DDrStatus ResetMemory(const TRcInstrSetup& setup) override;
    DDrStatus ResetTimeStamps() override;
    DDrStatus RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM() override;
    DDrStatus AdjustTorAdcCapture(const char* text) override;
    DDrStatus TestAdcCaptureWindow(const char* text, int32_t (*windows)[9],
                                   MvTOR166CaptureMarginInfo* margins) override;
    DDrStatus TestDDrMemory(const char* name, int32_t a, int32_t b, int32_t c, int32_t* out1,
                            int32_t* out2) override;
    DDrStatus TestSRAM(const char* text, int32_t type, uint32_t pattern, uint32_t* errorPosition,
                       uint32_t* errorValue) override;
    DDrStatus TestCalCurve(const TRcChanDesc& channel, int32_t kind, int32_t value3, double value4,
                           int32_t value5, int32_t value6, int32_t combination1, int32_t combination2,
                           int32_t d, double x, int32_t value11, int32_t value12, int32_t e, double y,
                           double z, double* out1, double* out2) override;
    DDrStatus TestCalParam(const TRcChanDesc& channel, int32_t kind, MvFixedFS fullScale, double value4,
                           MvBandWidthLimit bandwidth, int32_t a, int32_t combination1, int32_t combination2,
                           int32_t adc, double interval, int32_t e, int32_t f, int32_t* out,
                           double* outValue) override;
    DDrStatus WaitForAcquisitionEnd(const TRcAcqSetup& acq, int32_t timeoutMs) override;
    // The device holds the codes: DMA allowed reads every block by DMA,
    // off reads none so.
    void SetDMAPermission(bool dmaOff) override;
    double GetCalTimeEstimateFactor() const override { return 1.0; }

    int32_t NbrBytesInSegmentImage(MvReadType type) const override;
    DDrStatus ReadNbrAcquiredSegments(bool fromDescriptors, bool flag, int32_t* count) override;
    DDrStatus ReadDescSeq(int32_t count, bool startOnTrig, const TRcInstrStateMachine& stateMachine,
                          int32_t readFlags, int64_t* trigPoint, double* horPos, uint32_t* tsLow,
                          uint32_t* tsHigh) override;
    DDrStatus ReadDescStd(int32_t segment, bool startOnTrig, const TRcInstrStateMachine& stateMachine,
                          int32_t readFlags, int64_t* trigPoint, double* horPos, uint32_t* tsLow,
                          uint32_t* tsHigh) override;
    // The PCI Express status dwords, then the firmware's own check.
    DDrStatus SelfCheck() override;
    DDrStatus WriteLookUpTable(int32_t adc, double value, int32_t target, int32_t count,
                               const int32_t* data) override;

    // Adds every part's words for a new setup to the caller's list and sets
    // the required operation (2: the clock restarted, the capture must be
    // adjusted).
    DDrStatus AcqPrepareAll(HW_ListExec& list, TRcInstrSetup& setup, TRcBoardConfA& conf,
                            const TRcBoardDelay* delay, int32_t& required);
    DDrStatus AcqSARDataReady(const TRcAcqSetup& acq, bool* ready);
    DDrStatus LoadFreeBank(const TRcInstrSetup& setup);
    DDrStatus ReadTimestamp(int32_t segment, double* horPos, int32_t* tsLow, int32_t* tsHigh);
    // Reads the TOR166 histogram; any size but 16384 bytes is refused.
    DDrStatus ReadTDCHistogramHardware(int8_t* data, uint32_t nbrBytes);
    // Bit n set: acquisition mode n is offered by the loaded firmware.
    int32_t GetAcqModeMask();
    bool HasDdrController();
    int64_t GetFirmwareInternalMemorySamples(const TRcDescBoardA::AcqMode& mode) const;
    // The channel check of the current path and the TOR166's and
    // timebase's read preparation.
    DDrStatus PrepareForDataReadout(const TRcChanDesc& channel, const TRcBoardReadOptions& options,
                                    int32_t segment, int64_t offset, MvReadType type, MvReadDataMode mode,
                                    uint64_t* address, int32_t* skip, HW_ListExec& list);
    DDrStatus ReadIndirectBuffer(const TRcFpgaFirmwareBrisa::BufferId& buffer, uint32_t address,
                                 uint32_t nbrWords, uint32_t* data, HW_ListExec* list,
                                 TRcReadDataTimer* timer);

    const TRcDescBrisa& GetBrisaDesc() const { return m_brisaDesc; }
    const TRcCalDescBrisa* GetCalDesc() const { return m_calDesc.get(); }
    TRcTimebaseCntrlBrisa* GetTimebaseBrisa() const { return m_timebase.get(); }
    TRcTOR166* GetTor() const { return m_tor.get(); }
    TRcFpgaFirmwareBrisa* GetFirmware() const { return m_firmware; }
    TRcAveragerCntrlBrisa* GetAveragerCntrl() const { return m_averager.get(); }
    TRcMezzanineA* GetMezzanine(int32_t slot) const;
    TRcCalibratorMeasuresA* GetMeasures() const { return m_measures.get(); }
    TRcCalibratorBrisa* GetCalibrator() const { return m_calibrator.get(); }
    TRcSystemMonitor* GetSystemMonitor() const { return m_sysMon.get(); }
    TRcBoardReadBrisa* GetBoardRead() const { return m_reader.get(); }
    int32_t GetCurrentPath() const { return m_currentPath; }
    int32_t GetCurrentAcqMode() const { return m_currentAcqMode; }

private:
    // The mezzanine slots in order, up to the first empty one.
    template <typename Visit> void ForEachMezzanine(Visit visit) const;
    DDrStatus InitBoard(const char* name, const TRcInstrSetup& setup);
    DDrStatus SelfTest();
    DDrStatus InternalAdjustTorAdcCapture();
    // The end of a converter port calibration or test, however it ended:
    // the converters' test signal off, the converters reset, the trigger
    // resynchronised.
    DDrStatus EndAdcPortCal(HW_ListExec& list);
    // Forgets the FEN863 words the timebase last loaded.
    void InvalidateClockConfiguration();
    DDrStatus CalibrateByType(const TRcCalFlags& flags, TRcBoardConfA* conf, double temperature,
                              TRcCalStatus& calStatus);
    bool ExternalClockInUse() const;
    int32_t DdrSelection() const;
    DDrStatus CalParamByType(const TRcChanDesc& channel, int32_t kind, MvFixedFS fullScale,
                             MvBandWidthLimit bandwidth, int32_t a, int32_t adc, double interval, int32_t e,
                             int32_t f, int32_t* out, double* outValue);
    bool IsTorBlockZero(const char* text) const;

    const TRcDescBrisa& m_brisaDesc;
    std::unique_ptr<TRcCalibratorMeasuresA> m_measures;
    std::unique_ptr<TRcCalDescBrisa> m_calDesc;
    std::unique_ptr<TRcCalibratorBrisa> m_calibrator;
    std::unique_ptr<TRcSupportCntrl> m_support;
    std::unique_ptr<TRcTimebaseCntrlBrisa> m_timebase;
    std::unique_ptr<TRcLUVCntrl> m_luv;
    std::array<std::unique_ptr<TRcMezzanineA>, NbrMezzanineSlots> m_mezzanines;
    std::unique_ptr<TRcTOR166> m_tor;
    std::unique_ptr<TRcTriggerCntrlStd> m_trigger;
    std::unique_ptr<TRcAveragerCntrlBrisa> m_averager;
    std::array<std::unique_ptr<HW_Reg32BitWO>, 3> m_slowIO;
    TRcFpgaFirmwareBrisa* m_firmware = nullptr;
    std::unique_ptr<TRcSystemMonitor> m_sysMon;
    std::unique_ptr<TRcBoardReadBrisa> m_reader;
    int32_t m_currentPath = -1;
    int32_t m_currentAcqMode = 0;
    TRcCalTemperatureCache m_temperature;
};
