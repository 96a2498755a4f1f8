#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "MvCalParam.h"
#include "MvChannelCodes.h"
#include "MvPath.h"
#include "TRcPart.h"

#include <cstdint>
#include <string>

class HW_Control;
class HW_RegisterA;
class TRcCalibratorMeasuresA;
class TRcChanDesc;
class TRcChannelCntrlA;
struct TRcChanConf;

// The board-side base of a plugged-in mezzanine card: its part identity
// (3 + the mezzanine's index), the way the board reaches the mezzanine's
// channels and the defaults of the generator and memory-controller
// calibration hooks.
class TRcMezzanineA : public TRcPart
{
public:
    TRcMezzanineA(DDrPartList& list, const std::string& name, int32_t mezzanineIndex, int32_t value1,
                  int32_t value2, int32_t value3, int32_t value4, int32_t value5);

    virtual bool ContainsChannel(int32_t intChan) const = 0;
    virtual TRcChannelCntrlA* GetChannelCntrl(int32_t intChan) const = 0;
    virtual const TRcChanDesc* GetChanDesc(int32_t intChan) const = 0;
    virtual int32_t GetNbrChannels() const = 0;
    virtual int32_t GetNbrDigChannels() const = 0;
    virtual int32_t GetNbrGenChannels() const = 0;
    virtual int32_t GetLastCalTimeStamp(const TRcChanConf& conf) const = 0;
    virtual std::string GetLastCalTimeStampString(const TRcChanConf& conf) const = 0;
    virtual double GetLastCalTemperature(const TRcChanConf& conf) const = 0;
    virtual DDrStatus GetAdcTemperature(int32_t adc, double& temperature) const = 0;
    virtual DDrStatus ConfigureForTorWindowCaptureCal(HW_ListExec& list);
    virtual DDrStatus ConfigureForTorChannelAlignCal(HW_ListExec& list);
    virtual DDrStatus EndTorAdcPortCal(HW_ListExec& list);
    virtual DDrStatus ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrSettlingTime ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrSettlingTime ConfigureForGenReload(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrStatus ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrStatus ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                                   MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t c, int32_t d,
                                   int32_t* value, double* result) = 0;
    virtual DDrStatus TestDelayCurve(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc,
                                     MvPath path, int32_t a, double sampInterval, int32_t b, double c,
                                     double d, double* out1, double* out2) = 0;
    virtual DDrStatus TestCurrentDelays(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc,
                                        MvPath path, double sampInterval, int32_t n, double* out1,
                                        double* out2) = 0;

    TRcChannelCntrlA* GetChannelCntrl(const TRcChanDesc& chan) const;
    // The second of two reads of a front-end CPLD register 30 us apart.
    static uint32_t GetCPLDReg(HW_Control* control, HW_RegisterA* reg);
};
