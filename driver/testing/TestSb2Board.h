#pragma once

#include "TRcBoardZkbus2.h"
#include "TestRcBoardSlots.h"

#include <memory>
#include <vector>

class TRcLUVCntrl;
class TestTimebaseCntrl;
class TestTor866DigCntrl;

// The board of the test sync-bus-2 family on the sync-bus-2 base: a
// timebase control with nothing of a family's own (its trigger never
// toggles), the channel-to-converter map and one digitizer controller over
// a real TOR866 per channel. A full load configures the controllers from
// the setup and puts it on the simulated inputs.
class TestSb2Board : public TestRcBoardSlots<TRcBoardZkbus2>
{
public:
    TestSb2Board(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TestSb2Board() override;

    static DDrBoard* Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);

    DDrStatus AcqLock() override;
    DDrStatus AcqUnlock() override;
    bool AcqIsLocked() override;
    using TRcBoard::Init_Child;
    DDrStatus Init_Child(bool) override { return DDrStatus(); }
    using TRcBoard::Reset;
    DDrStatus Reset(const TRcInstrSetup&, const TRcBaseCntrl::ResetType&) override { return DDrStatus(); }
    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    TRcTriggerCntrlA* GetTrigCntrl() const override { return nullptr; }
    TRcSupportCntrl* GetSupportCntrl() const override { return nullptr; }
    TRcTimebaseCntrlA* GetTimebaseCntrl() const override;
    TRcChannelCntrlA* GetChannelCntrl(int32_t) const override { return nullptr; }
    TRcLUVCntrl* GetLUVCntrl() const override;
    TRcDigitizerCntrlA* GetDigCntrl(int32_t index) const override;
    const TRcCalibratorTDCFenS863* GetCalTdc() const override { return nullptr; }
    DDrStatus WriteLookUpTable(int32_t, double, int32_t, int32_t, const int32_t*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                       const TRcBoardDelay* delay, TRcBoard::AfterLoadType* afterLoad) override;
    // The board keeps acquiring, bank after bank, from its start until it is
    // stopped.
    DDrStatus LoadFullStart() override;
    DDrStatus AcqRunning(bool* running) override;
    DDrStatus AcqStop() override;
    TestTimebaseCntrl& GetTestTimebase() const;

    // The descriptor of a channel the board was created with; the board has
    // no channel controls to hand them out.
    const TRcChanDesc& GetChanDesc(int32_t channel) const
    {
        return *m_chanDescs.at(static_cast<size_t>(channel));
    }

    // How many full loads and starts the board had since it was made.
    int32_t nbrLoads = 0;
    int32_t nbrStarts = 0;
    bool acquiring = false;

private:
    std::vector<std::unique_ptr<TRcChanDesc>> m_chanDescs;
    std::unique_ptr<TestTimebaseCntrl> m_timebase;
    std::unique_ptr<TRcLUVCntrl> m_luv;
    std::vector<std::unique_ptr<TestTor866DigCntrl>> m_digitizers;
};
