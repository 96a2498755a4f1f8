#include "TestTor366DigCntrl.h"

#include "HW_Control.h"

TestTor366DigCntrl::TestTor366DigCntrl(const TRcDesc& desc, const TRcChanDesc& chanDesc, int32_t index,
                                       HW_Control* control)
    : TRcDigitizerCntrlA(desc, chanDesc, index), m_control(control), m_tor(desc, control, index, 0, index)
{}

void TestTor366DigCntrl::AddToLoadLists(HW_Control* control)
{
    m_tor.AddToLoadLists(control);
}

DDrSettlingTime TestTor366DigCntrl::ConfigureForNewSetup(const TRcChannelSetup& channel,
                                                         const TRcLUVSetup& luv, const TRcTbSetup& tb,
                                                         const TRcBoardConfA& conf, const TRcCalibratorA*,
                                                         const TRcZkbusSetup&, const TRcTriggerSetup&,
                                                         const TRcAcqSetup& acq, const TRcBoardDelay& delay)
{
    return m_tor.ConfigureForNewSetup(channel, luv, tb, conf, acq, delay);
}

int32_t TestTor366DigCntrl::ConfigureForSetupReload()
{
    m_tor.ConfigureForSetupReload();
    return 0;
}

DDrStatus TestTor366DigCntrl::ReadDescStd(int32_t segment, bool absolute,
                                          const TRcInstrStateMachine& stateMachine, int32_t flags,
                                          int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                          int32_t* timeStampHi)
{
    return m_tor.ReadDescStd(segment, absolute, stateMachine, flags, horPos, fraction, timeStampLo,
                             timeStampHi);
}

DDrStatus TestTor366DigCntrl::ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                                          const TRcInstrStateMachine& stateMachine, int32_t flags,
                                          int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                          int32_t* timeStampHi)
{
    return m_tor.ReadDescSeq(device, count, absolute, stateMachine, flags, horPos, fraction, timeStampLo,
                             timeStampHi);
}

DDrStatus TestTor366DigCntrl::InternalDeviceIO(const DDrLogicDevId&, int32_t registerId, uint32_t count,
                                               int32_t* data, int32_t readWrite, int32_t modifier)
{
    return m_tor.InternalDeviceIO(registerId, count, data, readWrite, modifier);
}

int32_t TestTor366DigCntrl::PrepareForDataReadout(const TRcBoardReadOptions& options, uint32_t firstSegment,
                                                  int64_t firstSample, MvReadType, MvReadDataMode)
{
    const int32_t lead =
        m_tor.PrepareForDataReadout(options, static_cast<int32_t>(firstSegment), firstSample, 0);
    m_control->XListExe(nullptr, true);
    return lead;
}

int32_t TestTor366DigCntrl::ReadNbrAcquiredSegments(bool force, bool adjustDown)
{
    return m_tor.ReadNbrAcquiredSegments(force, adjustDown);
}
