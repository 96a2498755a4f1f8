#pragma once

#include "DDrPartList.h"
#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalPartList.h"
#include "TRcChannelCntrlA.h"
#include "TRcSupportSetup.h"
#include "TRcTriggerCntrlA.h"
#include "TestRcBoard.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

// What a test changes of a module's EEPROM descriptor.
struct TestRcBoardShape
{
    int32_t timebase = 1;
    int32_t trigType = 1;
    int32_t channels = 4;
    int32_t fcounter = 0;
    int32_t demux = 0;
    // The module offers the mezzanine-clock acquisition mode.
    bool mezzClocks = true;
    // A mezzanine board, whose mezzanine I/O has converters.
    bool mezzanine = true;
    // The module offers the "PeakTDC" acquisition mode.
    bool peakTdc = false;
    // The module offers the "Averager" acquisition mode.
    bool averager = false;
    // The averager memory the EEPROM gives (0: no averager).
    int32_t avgMem = 0;
    // The EEPROM's channel interleave code and mask of clock states (bit n
    // for MvCkState n); negative: as the default build gives them.
    int32_t interleave = -1;
    int32_t clockStates = -1;
};

// A part of a board that touches no register.
template <class Base> class TestInertPart : public Base
{
public:
    using Base::Base;

    DDrStatus Power(HW_ListExec&, const DDrPart::PowerState&) override { return DDrStatus(); }
    DDrStatus Init(HW_ListExec&) override { return DDrStatus(); }
    DDrStatus Reset(HW_ListExec&) override { return DDrStatus(); }
    DDrStatus DeviceIO(DDrPartIO&) override { return DDrStatus(); }
    DDrStatus GetRegisters(std::list<HW_RegisterA*>&) override { return DDrStatus(); }
};

// A channel control that counts the switches to its safe 1 MOhm state.
class TestSafeChannelCntrl : public TestInertPart<TRcChannelCntrlA>
{
public:
    TestSafeChannelCntrl(DDrPartList& parts, const TRcChanDesc& chanDesc)
        : TestInertPart(parts, "channel", 0, 0, 0, 0, 0, chanDesc)
    {}

    void AddToLoadLists(HW_Control*) override {}
    DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup&, const TRcChannelSetup&, const TRcTriggerSetup&,
                                         const TRcBoardConfA&, const TRcCalibratorA*) override
    {
        return DDrSettlingTime();
    }
    int32_t GetCPLDInfo(int32_t) override { return -1; }
    DDrStatus RetrieveCPLDValues() override { return DDrStatus(); }
    HW_RegisterA* SetRawTrigLevel(int32_t, int32_t) override { return nullptr; }
    DDrStatus SwitchToSafe1MOhm() override
    {
        ++switches;
        return DDrStatus();
    }
    DDrStatus TestCalParam(const TRcChanConf&, const MvCalParam&, MvFixedFS, MvBandWidthLimit, int32_t,
                           int32_t, int32_t, int32_t, int32_t*, double*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }

    int32_t switches = 0;
};

// A trigger control that only carries the module's two external inputs.
class TestInputsTrigCntrl : public TRcTriggerCntrlA
{
public:
    using TRcTriggerCntrlA::TRcTriggerCntrlA;

    void AddToLoadLists(HW_Control*) override {}
    DDrSettlingTime ConfigureForNewSetup(HW_ListExec*, const TRcInstrSetup&, const TRcCalibratorA*,
                                         const TRcBoardConfA&) override
    {
        return DDrSettlingTime();
    }
    int32_t GetCPLDInfo(int32_t) override { return -1; }
    DDrStatus RetrieveCPLDValues() override { return DDrStatus(); }
    HW_RegisterA* SetRawTrigLevel(int32_t, int32_t) override { return nullptr; }
    DDrStatus TestCalParam(const TRcChanConf&, const MvCalParam&, MvFixedFS, MvBandWidthLimit, int32_t,
                           int32_t, int32_t, int32_t, int32_t*, double*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
};

// A simulated module of a chosen shape with channel controls and a trigger
// control, numbering its channels from the user numbers given.
class TestRcSetupBoard : public TestRcBoard
{
public:
    TestRcSetupBoard(uint32_t index, const TestRcBoardShape& shape, int32_t userBase);

    TRcChannelCntrlA* GetChannelCntrl(int32_t index) const override
    {
        return index >= 0 && static_cast<size_t>(index) < channels.size()
                   ? channels[static_cast<size_t>(index)].get()
                   : nullptr;
    }
    TRcTriggerCntrlA* GetTrigCntrl() const override { return trigger.get(); }
    DDrStatus SetOdlTxDataRateRegister(const TRcSupportSetup::OdlTxBitRateType&) override
    {
        ++rateWrites;
        return DDrStatus();
    }

    DDrPartList parts;
    TRcCalPartList calParts;
    std::vector<std::unique_ptr<TestSafeChannelCntrl>> channels;
    std::unique_ptr<TestInputsTrigCntrl> trigger;
    int32_t rateWrites = 0;
};
