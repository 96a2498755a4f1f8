#include "TestSb2Board.h"

#include "HW_Control.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcLUVCntrl.h"
#include "TestLoadDigitizers.h"
#include "TestTimebaseCntrl.h"
#include "TestTor866DigCntrl.h"

TestSb2Board::TestSb2Board(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TestRcBoardSlots<TRcBoardZkbus2>(device, iniFile, geoMap)
{}

TestSb2Board::~TestSb2Board() = default;

DDrBoard* TestSb2Board::Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    return new TestSb2Board(device, iniFile, geoMap);
}

DDrStatus TestSb2Board::AcqLock()
{
    DDrStatus status;
    for (const auto& digitizer : m_digitizers) {
        status.KeepWorse(digitizer->AcqLock());
    }
    return status;
}

DDrStatus TestSb2Board::AcqUnlock()
{
    DDrStatus status;
    for (const auto& digitizer : m_digitizers) {
        status.KeepWorse(digitizer->AcqUnlock());
    }
    return status;
}

bool TestSb2Board::AcqIsLocked()
{
    return !m_digitizers.empty() && m_digitizers.front()->AcqIsLocked();
}

DDrStatus TestSb2Board::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                     const Visibility& visibility, int32_t value1, int32_t value2)
{
    DDrStatus status = TRcBoardZkbus2::Create_Child(logFile, progress, role, visibility, value1, value2);
    if (status.GetSeverity() > 1) {
        return status;
    }
    HW_Control* control = GetHW_Control();
    const TRcDesc& desc = GetTRcDesc();
    for (int32_t channel = 0; channel < desc.GetNbrOfDigChannels(); ++channel) {
        m_chanDescs.push_back(std::make_unique<TRcChanDesc>(desc, desc, this, channel, 1, -1));
        m_digitizers.push_back(std::make_unique<TestTor866DigCntrl>(*GetAttrList(), GetIniFile(), desc,
                                                                    *m_chanDescs.back(), channel, control));
    }
    m_timebase = std::make_unique<TestTimebaseCntrl>(desc, control, GetIniFile());
    m_luv = std::make_unique<TRcLUVCntrl>(desc, desc, control);
    m_timebase->AddToLoadLists(control);
    m_luv->AddToLoadLists(control);
    for (const auto& digitizer : m_digitizers) {
        digitizer->AddToLoadLists(control);
    }
    return status;
}

DDrStatus TestSb2Board::Clean_Child()
{
    m_digitizers.clear();
    m_luv.reset();
    m_timebase.reset();
    m_chanDescs.clear();
    return TRcBoardZkbus2::Clean_Child();
}

TRcTimebaseCntrlA* TestSb2Board::GetTimebaseCntrl() const
{
    return m_timebase.get();
}

TestTimebaseCntrl& TestSb2Board::GetTestTimebase() const
{
    return *m_timebase;
}

TRcLUVCntrl* TestSb2Board::GetLUVCntrl() const
{
    return m_luv.get();
}

TRcDigitizerCntrlA* TestSb2Board::GetDigCntrl(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_digitizers.size()
               ? m_digitizers[static_cast<size_t>(index)].get()
               : nullptr;
}

DDrStatus TestSb2Board::LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                                 const TRcBoardDelay* delay, TRcBoard::AfterLoadType* afterLoad)
{
    ++nbrLoads;
    return TestLoadDigitizers(*this, setup, conf, settling, delay, afterLoad);
}

DDrStatus TestSb2Board::LoadFullStart()
{
    ++nbrStarts;
    acquiring = true;
    return DDrStatus();
}

DDrStatus TestSb2Board::AcqRunning(bool* running)
{
    *running = acquiring;
    return DDrStatus();
}

DDrStatus TestSb2Board::AcqStop()
{
    acquiring = false;
    return DDrStatus();
}
