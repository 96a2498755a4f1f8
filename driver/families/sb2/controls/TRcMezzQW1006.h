#pragma once

#include "TRcMezzanineA.h"

#include <array>
#include <cstdint>
#include <memory>

class TRcBoard;
class TRcCalTimers;
class TRcChannelCntrlLikeFRT1006;
class UTlAttrList;
class UTlIniFile;

// One of the two QW1006 mezzanines of a GLT9006 board: it carries half the
// board's channels (two at most) and a channel control for each.
class TRcMezzQW1006 : public TRcMezzanineA
{
public:
    static constexpr int32_t MaxChannels = 2;
    static constexpr int32_t FrontEndType = 17;

    // The channel count is the board's over its mezzanines, bounded to the
    // mezzanine's room.
    TRcMezzQW1006(UTlAttrList& attributes, TRcBoard* board, TRcCalTimers& timers, int32_t index,
                  int32_t firstChannel, int32_t userBase, int32_t trigBase, const UTlIniFile& iniFile);
    ~TRcMezzQW1006() override;

    // Init powers the mezzanine up; the rest has nothing to load.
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
    int32_t GetNbrChannels() const override { return m_nbrChannels; }
    int32_t GetNbrDigChannels() const override { return m_nbrChannels; }
    int32_t GetNbrGenChannels() const override { return 0; }
    int32_t GetLastCalTimeStamp(const TRcChanConf&) const override { return 0; }
    std::string GetLastCalTimeStampString(const TRcChanConf&) const override { return {}; }
    double GetLastCalTemperature(const TRcChanConf&) const override { return 0.0; }
    // Not measured: 0 degrees, not supported.
    DDrStatus GetAdcTemperature(int32_t adc, double& temperature) const override;
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t c, int32_t d,
                           int32_t* value, double* result) override;
    DDrStatus TestDelayCurve(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc, MvPath path,
                             int32_t a, double sampInterval, int32_t b, double c, double d, double* out1,
                             double* out2) override;
    DDrStatus TestCurrentDelays(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc, MvPath path,
                                double sampInterval, int32_t n, double* out1, double* out2) override;

private:
    int32_t m_firstChannel;
    int32_t m_nbrChannels;
    std::array<std::unique_ptr<TRcChanDesc>, MaxChannels> m_chanDescs;
    std::array<std::unique_ptr<TRcChannelCntrlLikeFRT1006>, MaxChannels> m_channels;
};
