#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TRcInstr.h"

class TestRcBoardConf;

// The instrument of the test family's "KX823" (board type -6): the
// digitizer instrument over a scripted board configuration, with the three
// setups of an instrument and the standard acquisition, simulated (and
// scriptable, TestScriptedAcq) when the master is.
class TestKX823Instr : public TRcInstr
{
public:
    explicit TestKX823Instr(const DDrInstrId& identifier);
    ~TestKX823Instr() override;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice* masterDevice);

    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool skipChecks) override;
    DDrStatus Clean_Child() override;
    int32_t GetZKBusType() const override;
    TRcBoardConfA* GetBoardConf() const override;
    TRcBoardDelay GetDelayCalibration(const TRcInstrSetup& setup) const override;
    TRcInstrAcq* GetInstrAcqP(const TRcAcqSetup& acq, const UTlVar::Status& view) const override;
    TRcInstrSetup* GetSetupP(const SetupType& type) const override;
    int32_t GetMaxNbrZkbusModules() const override;
    DDrStatus GenerationRunning(bool* running) override;
    DDrStatus ReadTDCHistogramHardware(int32_t channel, int32_t count, int32_t* histogram) override;

    // The 8-bit bins the board's TDC histogram reads; with none the read is
    // not supported, as on the real board.
    void SetTdcHistogram(std::vector<uint8_t> bins) { m_tdcHistogram = std::move(bins); }

protected:
    // The acquisition engine over the instrument's boards.
    virtual std::unique_ptr<TRcInstrAcq> MakeEngine(const DDrBoards& boards, DDrBoard* master,
                                                    TRcBoardConfA* conf,
                                                    const DDrBoard::Visibility& visibility);

private:
    std::unique_ptr<TestRcBoardConf> m_conf;
    std::unique_ptr<TRcInstrSetup> m_user;
    std::unique_ptr<TRcInstrSetup> m_calibration;
    std::unique_ptr<TRcInstrAcq> m_engine;
    std::vector<uint8_t> m_tdcHistogram;
};
