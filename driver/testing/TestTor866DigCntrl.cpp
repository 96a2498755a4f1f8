#include "TestTor866DigCntrl.h"

#include "HW_Control.h"

TestTor866DigCntrl::TestTor866DigCntrl(UTlAttrList& attrList, const UTlIniFile& ini, const TRcDesc& desc,
                                       const TRcChanDesc& chanDesc, int32_t index, HW_Control* control)
    : TRcDigitizerCntrlA(desc, chanDesc, index), m_control(control),
      m_tor(attrList, ini, desc, control, nullptr, 0, index, false)
{}

void TestTor866DigCntrl::AddToLoadLists(HW_Control* control)
{
    m_tor.AddToDigLoadLists(control);
}

DDrSettlingTime TestTor866DigCntrl::ConfigureForNewSetup(const TRcChannelSetup& channel,
                                                         const TRcLUVSetup& luv, const TRcTbSetup& tb,
                                                         const TRcBoardConfA& conf, const TRcCalibratorA*,
                                                         const TRcZkbusSetup& zkbus,
                                                         const TRcTriggerSetup& trigger,
                                                         const TRcAcqSetup& acq, const TRcBoardDelay& delay)
{
    return m_tor.ConfigureForNewSetup(channel, luv, zkbus, tb, conf, trigger, acq, delay);
}

int32_t TestTor866DigCntrl::ConfigureForReset(const TRcBaseCntrl::ResetType& type)
{
    m_tor.ConfigureForReset(type);
    return 0;
}

int32_t TestTor866DigCntrl::ConfigureForSetupReload()
{
    m_tor.ConfigureForSetupReload();
    return 0;
}

DDrStatus TestTor866DigCntrl::ReadDescStd(int32_t segment, bool absolute,
                                          const TRcInstrStateMachine& stateMachine, int32_t flags,
                                          int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                          int32_t* timeStampHi)
{
    return m_tor.ReadDescStd(segment, absolute, stateMachine, flags, horPos, fraction, timeStampLo,
                             timeStampHi);
}

DDrStatus TestTor866DigCntrl::ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                                          const TRcInstrStateMachine& stateMachine, int32_t flags,
                                          int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                          int32_t* timeStampHi)
{
    return m_tor.ReadDescSeq(device, count, absolute, stateMachine, flags, horPos, fraction, timeStampLo,
                             timeStampHi);
}

DDrStatus TestTor866DigCntrl::InternalDeviceIO(const DDrLogicDevId&, int32_t registerId, uint32_t count,
                                               int32_t* data, int32_t readWrite, int32_t modifier)
{
    return m_tor.InternalDeviceIO(registerId, count, reinterpret_cast<uint32_t*>(data), readWrite, modifier);
}

int32_t TestTor866DigCntrl::PrepareForDataReadout(const TRcBoardReadOptions& options, uint32_t firstSegment,
                                                  int64_t firstSample, MvReadType readType,
                                                  MvReadDataMode readMode)
{
    const int32_t lead =
        m_tor.PrepareForDataReadout(options, firstSegment, firstSample, readType, readMode, 0);
    m_control->XListExe(nullptr, true);
    return lead;
}

int32_t TestTor866DigCntrl::ReadNbrAcquiredSegments(bool force, bool adjustDown)
{
    return static_cast<int32_t>(m_tor.ReadNbrAcquiredSegments(force, adjustDown));
}

DDrStatus TestTor866DigCntrl::ResetMemory(DDrDevice* device, int32_t depth)
{
    return m_tor.ResetMemory(device, depth > 0 ? static_cast<uint64_t>(depth) : 0);
}
