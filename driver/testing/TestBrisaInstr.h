#pragma once

#include <memory>

#include "DDrInstrList.h"
#include "TRcInstr.h"

class TRcBoardConfA;

// A digitizer instrument over one Brisa module (board type 2), for the
// tests that reach the Brisa board through the C interface before the
// family's own instrument does: the board configuration of the family's
// instrument, the user and calibration setups and the standard
// acquisition engine, simulated when the module is.
class TestBrisaInstr : public TRcInstr
{
public:
    explicit TestBrisaInstr(const DDrInstrId& identifier);
    ~TestBrisaInstr() override;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice* masterDevice);

    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool skipChecks) override;
    DDrStatus Clean_Child() override;
    int32_t GetZKBusType() const override;
    TRcBoardConfA* GetBoardConf() const override { return m_conf.get(); }
    TRcBoardDelay GetDelayCalibration(const TRcInstrSetup& setup) const override;
    TRcInstrAcq* GetInstrAcqP(const TRcAcqSetup& acq, const UTlVar::Status& view) const override;
    TRcInstrSetup* GetSetupP(const SetupType& type) const override;
    int32_t GetMaxNbrZkbusModules() const override;
    DDrStatus GenerationRunning(bool* running) override;
    DDrStatus ReadTDCHistogramHardware(int32_t channel, int32_t count, int32_t* histogram) override;

private:
    std::unique_ptr<TRcBoardConfA> m_conf;
    std::unique_ptr<TRcInstrSetup> m_user;
    std::unique_ptr<TRcInstrSetup> m_calibration;
    std::unique_ptr<TRcInstrAcq> m_engine;
};

// Enters TestBrisaInstr as the instrument of board type 2 (and the quad
// family's classes) while it lives; what it replaces is put back.
class TestBrisaFamily
{
public:
    TestBrisaFamily();
    TestBrisaFamily(const TestBrisaFamily&) = delete;
    TestBrisaFamily& operator=(const TestBrisaFamily&) = delete;
    ~TestBrisaFamily();

private:
    DDrInstrList::InstrFactory m_previousInstr;
};
