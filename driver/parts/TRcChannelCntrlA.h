#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "MvCalImpIndex.h"
#include "MvCalParam.h"
#include "MvChannelCodes.h"
#include "TRcChanDesc.h"
#include "TRcPart.h"
#include "UTlSetupBase.h"

#include <cstdint>
#include <string>

class GEnChannelSetup;
class HW_Control;
class HW_RegisterA;
class TRcBoard;
class TRcBoardConfA;
class TRcCalibratorA;
class TRcChannelSetup;
class TRcDescBoardA;
class TRcDescChanA;
class TRcLUVSetup;
class TRcTriggerSetup;
class UTlAttrList;
struct TRcChanConf;

// The base of the channel controls: the part that turns a channel's setup
// into the registers of its front end, reads the front end's CPLD and offers
// the calibration hooks. It keeps a copy of the channel's descriptor; its
// part identity is 6 plus the channel's internal number. Channel controls
// are configured through their new-setup coding and the load lists, never
// through the generic part configuration.
class TRcChannelCntrlA : public TRcPart
{
public:
    TRcChannelCntrlA(DDrPartList& list, const std::string& name, int32_t value1, int32_t value2,
                     int32_t value3, int32_t value4, int32_t value5, const TRcChanDesc& chanDesc);

    DDrStatus ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf) override;
    DDrStatus ConfReload(HW_ListExec& list) override;
    virtual void AddToLoadLists(HW_Control* control) = 0;
    virtual DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                                 const TRcTriggerSetup& trigger, const TRcBoardConfA& conf,
                                                 const TRcCalibratorA* calibrator) = 0;
    virtual int32_t ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrSettlingTime ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrSettlingTime ConfigureForGenReload(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual int32_t ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual int32_t ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup);
    // -1 for an item the front end does not report, or could not be read.
    virtual int32_t GetCPLDInfo(int32_t item) = 0;
    virtual DDrStatus RetrieveCPLDValues() = 0;
    // Requests a raw trigger level of a comparator; returns the register
    // that carries it, for the caller to load.
    virtual HW_RegisterA* SetRawTrigLevel(int32_t level, int32_t comparator) = 0;
    virtual DDrStatus SwitchToSafe1MOhm() = 0;
    virtual DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                                   MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t comparator,
                                   int32_t trigCoupling, int32_t* outLong, double* outDouble) = 0;

    const TRcChanDesc& GetChanDesc() const { return m_chanDesc; }
    // The control's own copy, which keeps the channel's setups.
    TRcChanDesc& GetChanDesc() { return m_chanDesc; }

    // A front-end CPLD answers a read with the register the read before
    // addressed: the register is read twice, 30 us apart, and the second
    // reading answers.
    static uint32_t GetCPLDReg(HW_Control* control, HW_RegisterA* reg);
    // The same, with whether the reads went through.
    static DDrStatus GetCPLDReg(HW_Control* control, HW_RegisterA* reg, uint32_t* value);
    // The limit to program for one asked for: a limit asked for stays;
    // without one the front end's own reduction, and on 1 MOhm inputs at
    // least 700 MHz up to 8 V (or where the front end keeps 700 MHz at
    // 100 V), 200 MHz above.
    static MvBandWidthLimit RestrictBw(const MvBandWidthLimit& bwLimit, const MvCalImpIndex& impIndex,
                                       const MvFixedFS& fullScale, const TRcChanDesc& chanDesc);
    // A new channel setup of the descriptor, kept in it under the
    // visibility; the caller owns it. Null without a descriptor.
    static TRcChannelSetup* GetNewDigSetup(UTlAttrList& list, TRcChanDesc* chanDesc,
                                           const UTlSetupBase::Visibility& visibility);
    // A new generator channel setup of the control's channel, kept in its
    // descriptor under the visibility; the caller owns it. Null without a
    // control.
    static GEnChannelSetup* GetNewGenSetup(UTlAttrList& list, TRcChannelCntrlA* cntrl,
                                           const UTlSetupBase::Visibility& visibility);
    // The descriptor of the channel as its front end reports itself: the
    // fitted front-end type read from its CPLD on boards that detect it (a
    // simulated board keeps the nominal type), else, and when the module
    // refuses the read, the nominal descriptor.
    static TRcChanDesc GetAutoDetectedFe(TRcBoard* board, const TRcDescBoardA& boardDesc,
                                         const TRcDescChanA& chanDescBase, int32_t channel, int32_t userBase,
                                         int32_t trigBase, bool simulated, HW_Control* control);

protected:
    TRcChanDesc m_chanDesc;
};
