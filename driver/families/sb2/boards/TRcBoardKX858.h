#pragma once

#include "TRcBoardCalAccessors.h"
#include "TRcBoardZkbus2.h"
#include "TRcCalDescKX858.h"
#include "TRcSb2CalTestReads.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class DDrLogicDevEEPROM_SPI_KX858;
class HW_ListExec;
class TRcBoardReadPCI;
class TRcCalAdcMap;
class TRcCalDelayMap;
class TRcCalIbiasMap;
class TRcCalibratorLikeKX858;
class TRcCalibratorMeasuresA;
class TRcCalibratorSampEffFir;
class TRcChannelCntrlA;
class TRcTimebaseCntrlLikeKX858;

// The board of one KX858-family module on the second synchronisation bus
// (the KX858 and the KV3966, KV3936, KV3066 and Qvk tester front ends). From
// its descriptor it composes the timebase, one digitizer control per
// acquisition-memory controller, one channel control per input, the trigger,
// combination and support parts, the calibration maps and calibrators, the
// measurement service, the family calibrator and the SPI EEPROM with the
// controllers' look-up tables, in a fixed order that is part of its
// behaviour: the parts' words go onto the register lists in that order. It
// codes and loads a setup, starts, stops, locks and force-triggers an
// acquisition, answers calibration requests and the service operations.
class TRcBoardKX858 : public TRcBoardCalAccessors<TRcBoardZkbus2>
{
public:
    static constexpr int32_t MaxDigChannels = 8;
    static constexpr uint32_t DeviceInitValue = 772;

    TRcBoardKX858(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TRcBoardKX858() override;

    static DDrBoard* Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);

    // Refuses a descriptor whose counts reach past the board's parts before
    // it makes any.
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    DDrStatus Clean_Child() override;
    using TRcBoardZkbus2::Init_Child;
    DDrStatus Init_Child(const TRcInstrSetup& setup, bool forceFpga) override;

    DDrStatus AcqRunning(bool* running) override;
    DDrStatus AcqStop() override;
    DDrStatus AcqForceTrigger(const TRcAcqSetup& acq, int32_t hardwareLike, int32_t modifier,
                              int32_t flags) override;
    // A simulated device's failed lock changes the state all the same.
    DDrStatus AcqLock() override;
    DDrStatus AcqUnlock() override;
    bool AcqIsLocked() override { return m_acqLocked; }
    DDrStatus Calibrate_Child(const TRcCalFlags& flags, TRcBoardConfA* conf, bool& done) override;
    double GetTDCTimePerBin(double sampleRate) const override;
    TRcTriggerCntrlA* GetTrigCntrl() const override { return m_trigger.get(); }
    TRcSupportCntrl* GetSupportCntrl() const override { return m_support.get(); }
    TRcTimebaseCntrlA* GetTimebaseCntrl() const override;
    TRcChannelCntrlA* GetChannelCntrl(int32_t index) const override;
    TRcLUVCntrl* GetLUVCntrl() const override { return m_luv.get(); }
    TRcBoardRead* GetBoardReadP(const TRcAcqSetup* acq) override;
    DDrStatus LoadFullBefore() override;
    DDrStatus LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                       const TRcBoardDelay* delay, AfterLoadType* afterLoad) override;
    DDrStatus LoadFullStart() override;
    DDrStatus LoadPartialAndStart(const TRcAcqSetup& acq) override;
    // The SPI EEPROM is "EEPROM2DEV1"; every other device is the base's.
    DDrStatus LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count, int32_t* data,
                            int32_t write, int32_t space, bool flag) override;
    void SetInstrP(TRcInstr* instrument) override;
    using TRcBoardZkbus2::Reset;
    DDrStatus Reset(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type) override;
    DDrStatus ResetTimeStamps() override;
    DDrStatus RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM() override;
    DDrStatus TestCalCurve(const TRcChanDesc& channel, int32_t mode, int32_t value3, double value4,
                           int32_t value5, int32_t value6, int32_t combination1, int32_t combination2,
                           int32_t p9, double p10, int32_t value11, int32_t value12, int32_t p13, double p14,
                           double p15, double* outA, double* outB) override;
    DDrStatus TestCalParam(const TRcChanDesc& channel, int32_t param, MvFixedFS fullScale, double value4,
                           MvBandWidthLimit bandwidth, int32_t p6, int32_t combination1, int32_t combination2,
                           int32_t adc, double interval, int32_t p11, int32_t p12, int32_t* out,
                           double* outValue) override;
    DDrStatus WaitForAcquisitionEnd(const TRcAcqSetup& acq, int32_t timeoutMs) override;
    // True turns DMA off (the open's "DMA=0").
    void SetDMAPermission(bool dmaOff) override;
    double GetCalTimeEstimateFactor() const override;
    TRcDigitizerCntrlA* GetDigCntrl(int32_t index) const override;
    const TRcCalibratorTDCFenS863* GetCalTdc() const override;
    DDrStatus WriteLookUpTable(int32_t adc, double value, int32_t target, int32_t count,
                               const int32_t* data) override;

    // Generator hooks, for the generator boards built on the family.
    virtual DDrStatus ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrSettlingTime ConfigureForGenSetup(HW_ListExec* list, TRcInstrSetup& setup,
                                                 TRcBoardConfA* conf);
    virtual DDrSettlingTime ConfigureForGenReload(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrStatus ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrStatus ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup);

    // Lets every part code the setup; the caller loads "FullSetup".
    DDrStatus AcqPrepareAll(DDrSettlingTime& settling, const TRcInstrSetup* setup, TRcBoardConfA* conf,
                            const TRcBoardDelay* delay);

    const TRcCalDescKX858& GetCalDesc() const { return m_calDesc; }
    TRcCalibratorMeasuresA* GetMeasures() const { return m_measures.get(); }
    TRcCalibratorLikeKX858* GetCalibrator() const { return m_calibrator.get(); }
    DDrLogicDevEEPROM_SPI_KX858* GetSpiEeprom() const { return m_spiEeprom.get(); }
    TRcCalAdcMap* GetCalAdc() const override { return m_adcMap.get(); }

private:
    bool CountsFitTheParts() const;
    void MakeChannelControls(int32_t value1, int32_t value2);
    void MakeDigitizerControls(bool extMem);
    void MakeTriggerControl(int32_t value1, int32_t value2);
    void AddPartsToLoadLists(HW_Control& control);
    DDrStatus InitBoard(const char* name, const TRcInstrSetup& setup);
    DDrStatus WriteLookUpTables(const TRcInstrSetup& setup, const TRcBoardConfA& conf);
    DDrStatus CalibrateByType(const TRcCalFlags& flags, TRcBoardConfA* conf, double temperature,
                              TRcCalStatus& calStatus);
    bool ExternalClockInUse() const;
    TRcSb2CalTestReads::Parts CalTestParts();

    TRcCalDescKX858 m_calDesc;
    std::unique_ptr<TRcCalibratorMeasuresA> m_measures;
    std::unique_ptr<DDrLogicDevEEPROM_SPI_KX858> m_spiEeprom;
    std::unique_ptr<TRcCalibratorLikeKX858> m_calibrator;
    std::unique_ptr<TRcCalAdcMap> m_adcMap;
    std::unique_ptr<TRcCalDelayMap> m_delayMap;
    std::unique_ptr<TRcCalIbiasMap> m_ibiasMap;
    std::unique_ptr<TRcCalibratorSampEffFir> m_sampEffFir;
    bool m_acqLocked = false;
    std::unique_ptr<TRcSupportCntrl> m_support;
    std::vector<std::unique_ptr<TRcDigitizerCntrlA>> m_digitizers;
    std::unique_ptr<TRcTimebaseCntrlLikeKX858> m_timebase;
    std::unique_ptr<TRcLUVCntrl> m_luv;
    std::array<std::unique_ptr<TRcChannelCntrlA>, MaxDigChannels> m_channels;
    std::unique_ptr<TRcChanDesc> m_trigIn;
    std::unique_ptr<TRcChanDesc> m_trigIn2;
    std::unique_ptr<TRcTriggerCntrlA> m_trigger;
    std::unique_ptr<TRcBoardReadPCI> m_reader;
};
