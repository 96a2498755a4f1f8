#pragma once

#include "TRcADCQuad_EV8AQ160ConfigMezz41668.h"
#include "TRcMezzanineA.h"

#include <array>
#include <memory>

class DDrCalProgress;
class HW_Reg32BitRO;
class HW_Reg32BitWO;
class TRcADCQuad_EV8AQ160;
class TRcBoard;
class TRcCalAdcMap;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcCalDescA;
class TRcCalFlags;
class TRcCalPartList;
class TRcCalSeqSetup;
class TRcCalStatus;
class TRcCalTimers;
class TRcChannelCntrlJibManConst;
class TRcDescBoardA;
class TRcDescChanA;
class TRcLUVSetup;
class UTlAttrList;
class UTlLogFile;

// The acquisition mezzanine of the Brisa boards: two input channels on
// Jib368 front ends digitized by one EV8AQ160 quad ADC, with the ADC gain
// and offset calibration map, the mezzanine's power control and the ADC's
// temperature. Its registers lie at 0x4000 + 0x1000 x the mezzanine number.
class TRcMezzR3659E_41668 : public TRcMezzanineA
{
public:
    static constexpr int32_t NbrChannels = 2;
    static constexpr int32_t FrontEndType = 19;

    // The board (it may be null) and its descriptors, lists and register
    // access are what the board passes; the channel numbering values go to
    // the channel descriptors.
    TRcMezzR3659E_41668(UTlAttrList& attrList, TRcBoard* board, DDrPartList& parts, TRcCalPartList& calParts,
                        TRcCalTimers& timers, const TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc,
                        const TRcDescChanA& chanDesc, HW_Control* control, int32_t mezzanine,
                        int32_t firstChannel, int32_t userBase, int32_t trigBase);
    ~TRcMezzR3659E_41668() override;

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    DDrStatus ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf) override;
    DDrStatus ConfReload(HW_ListExec& list) override;

    bool ContainsChannel(int32_t intChan) const override;
    TRcChannelCntrlA* GetChannelCntrl(int32_t intChan) const override;
    const TRcChanDesc* GetChanDesc(int32_t intChan) const override;
    int32_t GetNbrChannels() const override { return NbrChannels; }
    int32_t GetNbrDigChannels() const override { return NbrChannels; }
    int32_t GetNbrGenChannels() const override { return 0; }
    int32_t GetLastCalTimeStamp(const TRcChanConf& conf) const override;
    std::string GetLastCalTimeStampString(const TRcChanConf& conf) const override;
    double GetLastCalTemperature(const TRcChanConf& conf) const override;
    // Degrees Celsius from the signed 13-bit field of bits 19-31, in
    // sixteenths; -1.0 and MORVANE_ERROR_NO_DATA for an ADC other than 0.
    DDrStatus GetAdcTemperature(int32_t adc, double& temperature) const override;
    DDrStatus ConfigureForTorWindowCaptureCal(HW_ListExec& list) override;
    DDrStatus ConfigureForTorChannelAlignCal(HW_ListExec& list) override;
    DDrStatus EndTorAdcPortCal(HW_ListExec& list) override;
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t c, int32_t d,
                           int32_t* value, double* result) override;
    DDrStatus TestDelayCurve(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc, MvPath path,
                             int32_t a, double sampInterval, int32_t b, double c, double d, double* out1,
                             double* out2) override;
    DDrStatus TestCurrentDelays(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc, MvPath path,
                                double sampInterval, int32_t n, double* out1, double* out2) override;

    // The calibration of the mezzanine's converters is its gain and offset
    // map's: each of these forwards to it.
    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress);
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags, const TRcCalSeqSetup& setup);
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile);

    TRcADCQuad_EV8AQ160& GetAdc() const { return *m_adc; }
    TRcCalAdcMap& GetAdcMap() const { return *m_adcMap; }
    TRcChannelCntrlJibManConst& GetFrontEnd(int32_t index) const
    {
        return *m_channels[static_cast<size_t>(index)];
    }

private:
    // The front end of the configuration's channel, null outside the
    // mezzanine.
    TRcChannelCntrlJibManConst* FrontEndOf(const TRcChanConf& conf) const;

    HW_Control* m_control;
    std::unique_ptr<TRcCalAdcMap> m_adcMap;
    TRcADCQuad_EV8AQ160ConfigMezz41668 m_adcConfig;
    std::unique_ptr<TRcADCQuad_EV8AQ160> m_adc;
    std::unique_ptr<HW_Reg32BitRO> m_temperature;
    std::unique_ptr<HW_Reg32BitWO> m_mezzControl;
    std::array<std::unique_ptr<TRcChanDesc>, NbrChannels> m_chanDescs;
    std::array<std::unique_ptr<TRcChannelCntrlJibManConst>, NbrChannels> m_channels;
    int32_t m_firstChannel;
};
