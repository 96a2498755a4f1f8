#pragma once

#include "TRcBoardCalAccessors.h"
#include "TRcBoardSb1.h"
#include "TRcCalDescKX823A.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DDrLogicDevEEPROM_SPI_KX826;
class HW_Reg32Bit;
class TRcBoardReadPCI;
class TRcCalAdcMap;
class TRcCalDelayMap;
class TRcCalIbiasMap;
class TRcCalResyncMap;
class TRcCalibratorLikeKX823A;
class TRcCalibratorMeasuresA;
class TRcCalibratorSampEffDtCycle;
class TRcCalibratorTDC;
class TRcFCounterCntrlStd;
class TRcFCounterSetup;
class TRcInstrStateMachine;
class TRcIoRocket;
class TRcLUVSetup;
class TRcTbSetup;
class TRcTimebaseCntrlStd;

// The board of one KX823-family digitizer on the first synchronisation bus.
// From its descriptor it composes the part controls that fit the model and
// its front ends, in a fixed order that is part of its behaviour: the parts'
// words go onto the register lists in that order. It codes and loads a
// setup, starts, stops and force-triggers an acquisition, waits for its end
// with the overloads of its channels, and drives the family's calibration.
// The averager and the second-generation generator boards build on it.
class TRcBoardKX823 : public TRcBoardCalAccessors<TRcBoardSb1>
{
public:
    static constexpr int32_t MaxDigChannels = MaxChannelCntrls;
    static constexpr uint32_t ExtTriggerOverload = 0x100000;
    static constexpr int32_t DeviceInitValue = 0x304;
    TRcBoardKX823(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TRcBoardKX823() override;

    static DDrBoard* Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);

    DDrStatus Clean_Child() override;
    // Refuses a descriptor with more digital channels than the board has
    // channel controls before it makes any part.
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    using TRcBoardSb1::Init_Child;
    DDrStatus Init_Child(const TRcInstrSetup& setup, bool flag) override;

    DDrStatus Calibrate_Child(const TRcCalFlags& flags, TRcBoardConfA* conf, bool& done) override;
    int32_t GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel, const char* query,
                              void* out) override;
    double GetTDCTimePerBin(double sampleRate) const override;
    TRcTriggerCntrlA* GetTrigCntrl() const override { return m_trigger.get(); }
    TRcSupportCntrl* GetSupportCntrl() const override { return m_support.get(); }
    TRcTimebaseCntrlA* GetTimebaseCntrl() const override;
    TRcLUVCntrl* GetLUVCntrl() const override { return m_luv.get(); }
    TRcBoardRead* GetBoardReadP(const TRcAcqSetup* acq) override;
    DDrStatus LoadFullBefore() override;
    DDrStatus LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                       const TRcBoardDelay* delay, AfterLoadType* afterLoad) override;
    // "EEPROM1" is the external TDC's EEPROM; a write needs the safety lock
    // off.
    DDrStatus LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count, int32_t* data,
                            int32_t write, int32_t space, bool flag) override;
    DDrStatus SetOdlTxDataRateRegister(const TRcSupportSetup::OdlTxBitRateType& rate) override;
    void SetInstrP(TRcInstr* instrument) override;
    DDrStatus ResetTimeStamps() override;
    DDrStatus TestCalCurve(const TRcChanDesc& channel, int32_t kind, int32_t value3, double value4,
                           int32_t value5, int32_t value6, int32_t combination1, int32_t combination2,
                           int32_t index, double interval, int32_t value11, int32_t value12, int32_t count,
                           double start, double end, double* x, double* y) override;
    DDrStatus TestCalParam(const TRcChanDesc& channel, int32_t kind, MvFixedFS fullScale, double value4,
                           MvBandWidthLimit bandwidth, int32_t value6, int32_t combination1,
                           int32_t combination2, int32_t adc, double interval, int32_t value11,
                           int32_t value12, int32_t* out, double* outValue) override;
    DDrStatus WaitForAcquisitionEnd(const TRcAcqSetup& acq, int32_t timeoutMs) override;
    double GetCalTimeEstimateFactor() const override;
    TRcDigitizerCntrlA* GetDigCntrl(int32_t index) const override;
    // Lets every part code the setup; the caller loads "FullSetup" and waits
    // the settling time returned.
    virtual DDrSettlingTime AcqPrepareAll(DDrSettlingTime settling, TRcInstrSetup& setup, TRcBoardConfA& conf,
                                          const TRcBoardDelay* delay);

    // A status code; value receives 1 when a masked overload bit is set.
    int32_t GetOverloadStatus(const TRcChanDesc* channel, const char* text, int32_t* value);
    // A status code; without a counter MORVANE_ERROR_NOT_SUPPORTED.
    int32_t ReadFCounter(const TRcInstrStateMachine& stateMachine, const TRcInstrSetup& setup,
                         TRcInstrSetup& acquiredSetup, const TRcChanDesc& channel, double* result);
    DDrStatus PrepareFrqCntrMeas(TRcInstrSetup& setup, const TRcFCounterSetup& counter,
                                 const TRcChanDesc& channel);
    // Null without a timebase control.
    TRcCalibratorTDC* GetCalTDC() const;
    TRcCalResyncMap* GetCalResync() const;
    // The board's calibrations of its converters' amplitudes and delays;
    // null before composition.
    TRcCalAdcMap* GetCalAdc() const override { return m_adcMap.get(); }
    TRcCalDelayMap* GetCalDelay() const { return m_delayMap.get(); }

    uint32_t GetOverloadMask() const { return m_overloadMask; }
    const TRcCalDescKX823A& GetCalDesc() const { return m_calDesc; }
    TRcFCounterCntrlStd* GetFCounterCntrl() const { return m_fcounter.get(); }

private:
    void MakeChannelControls(int32_t value1, int32_t value2);
    void MakeDigitizerControls();
    void MakeTriggerControl(int32_t value1, int32_t value2);
    void MakeServiceRegisters();
    DDrStatus CalibrateByType(const TRcCalFlags& flags, TRcBoardConfA* conf, double temperature,
                              bool clockFlag, TRcCalStatus& calStatus);
    DDrStatus AutoCalibrate(const TRcCalFlags& flags, double temperature, bool clockFlag,
                            TRcCalStatus& calStatus);
    bool ExternalClockInUse() const;
    DDrStatus OnCalCombination(int32_t combination1, int32_t combination2,
                               const std::function<DDrStatus(TRcLUVSetup&, TRcTbSetup&)>& work);
    DDrStatus ReadTriggerCalParam(const TRcChanDesc& channel, const MvCalParam& param, MvFixedFS fullScale,
                                  MvBandWidthLimit bandwidth, int32_t value6, int32_t adc,
                                  int32_t comparators, int32_t couplAndImp, int32_t* out, double* outValue);
    DDrStatus ReadCalParam(const TRcChanDesc& channel, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bandwidth, int32_t adc, double interval, int32_t* out,
                           double* outValue);

    TRcCalDescKX823A m_calDesc;
    std::unique_ptr<TRcCalibratorMeasuresA> m_measures;
    std::unique_ptr<TRcCalibratorLikeKX823A> m_calibrator;
    std::unique_ptr<TRcCalAdcMap> m_adcMap;
    std::unique_ptr<TRcCalDelayMap> m_delayMap;
    std::unique_ptr<TRcCalIbiasMap> m_ibiasMap;
    std::unique_ptr<TRcCalibratorSampEffDtCycle> m_sampEff;
    std::unique_ptr<TRcSupportCntrl> m_support;
    std::vector<std::unique_ptr<TRcDigitizerCntrlA>> m_digitizers;
    std::unique_ptr<TRcTimebaseCntrlStd> m_timebase;
    std::unique_ptr<TRcLUVCntrl> m_luv;
    TRcTriggerCntrlA* m_channelTrigger = nullptr;
    std::unique_ptr<TRcTriggerCntrlA> m_trigger;
    std::unique_ptr<TRcChanDesc> m_trigIn;
    std::unique_ptr<TRcChanDesc> m_trigIn2;
    std::unique_ptr<TRcIoRocket> m_rocket;
    std::unique_ptr<TRcFCounterCntrlStd> m_fcounter;
    std::unique_ptr<TRcBoardReadPCI> m_reader;
    std::unique_ptr<DDrLogicDevEEPROM_SPI_KX826> m_tdcEeprom;
    std::vector<std::unique_ptr<HW_Reg32Bit>> m_serviceRegisters;
    uint32_t m_overloadMask;
    TRcInstr* m_instrument = nullptr;
};
