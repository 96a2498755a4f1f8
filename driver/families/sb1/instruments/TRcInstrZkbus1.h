#pragma once

#include <memory>

#include "TRcInstr.h"
#include "TRcInstrSetupTrio.h"

class TRcDesc;

// What the digitizer instruments of the sync-bus-1 families share: one
// master and its slaves in neighbouring slots, the family's board
// configuration shared by all of them, the standard acquisition engine
// (simulated when the master is), the user setup and, on a visible
// instrument, the calibration setup and the frequency-counter setup of a
// master with a counter. Each module's sync-bus setup says whether it is
// alone, the clock master or a clock slave. A hidden instrument (the
// connection test's) has only the user setup and leaves the modules free.
//
// Derived instruments keep the order of creation, cleaning and
// initialisation: the generator and averager instruments rely on it.
class TRcInstrZkbus1 : public TRcInstr
{
public:
    explicit TRcInstrZkbus1(const DDrInstrId& identifier);
    ~TRcInstrZkbus1() override;

    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool skipChecks) override;
    int32_t GetZKBusType() const override;
    TRcBoardConfA* GetBoardConf() const override { return m_boardConf.get(); }
    TRcBoardDelay GetDelayCalibration(const TRcInstrSetup& setup) const override;
    TRcInstrAcq* GetInstrAcqP(const TRcAcqSetup& acq, const UTlVar::Status& view) const override;
    TRcInstrSetup* GetSetupP(const SetupType& type) const override;
    int32_t GetMaxNbrZkbusModules() const override;
    // These digitizers never generate.
    DDrStatus GenerationRunning(bool* running) override;
    DDrStatus ReadTDCHistogramHardware(int32_t channel, int32_t count, int32_t* histogram) override;

    // Whether the instrument has a frequency-counter setup of its own.
    bool HasFCounterSetup() const { return m_setups.Private() != nullptr; }

protected:
    // The family's board configuration for the master's descriptor; null
    // when the master is not a board of the family.
    virtual std::unique_ptr<TRcBoardConfA> new_TRcBoardConf(const TRcDesc& desc) = 0;
    // The family's share of the delay calibration, after the board
    // configuration was prepared for the setup; the status of the module
    // reads it made.
    virtual DDrStatus PrepareDelayCalibration(const TRcInstrSetup& setup, TRcBoardConfA& boardConf) const;

    TRcInstrSetup& GetUserSetup() const { return *m_setups.User(); }
    TRcInstrSetup* GetFCounterSetupP() const { return m_setups.Private(); }

private:
    void SetZkbusRoles(DDrBoard* master, bool hidden);

    std::unique_ptr<TRcBoardConfA> m_boardConf;
    std::unique_ptr<TRcInstrAcq> m_engine;
    TRcInstrSetupTrio m_setups;
};
