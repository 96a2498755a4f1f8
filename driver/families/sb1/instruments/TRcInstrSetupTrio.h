#pragma once

#include "DDrBoard.h"
#include "DDrStatus.h"
#include "TRcInstr.h"

#include <memory>

class TRcBoardConfA;
class TRcInstrAcq;
class TRcInstrSetup;

// The setups of a chain digitizer instrument over all its modules: the
// published user setup and, on a visible instrument, the private one of a
// master with a frequency counter and the calibration setup; and its
// standard acquisition engine, simulated when the master is. A setup that
// cannot be made fails the creation rather than leave the instrument
// without it.
class TRcInstrSetupTrio
{
public:
    DDrStatus Create(TRcInstr& instrument, const TRcBoardConfA* boardConf, bool hidden);
    // The setup of the type; the user setup when the instrument has none of
    // that type.
    TRcInstrSetup* Get(const TRcInstr::SetupType& type) const;
    void Reset();

    TRcInstrSetup* User() const { return m_user.get(); }
    // Every module of the instrument gets its sync-bus-2 configuration in
    // the user setup (and, unless hidden, its instrument); the master is in
    // use, combined when it has slaves.
    void SpreadZkbus2Configs(TRcInstr& instrument, DDrBoard* master, bool hidden) const;
    TRcInstrSetup* Private() const { return m_private.get(); }

    static std::unique_ptr<TRcInstrAcq> MakeStdEngine(TRcInstr& instrument, const DDrBoards& boards,
                                                      DDrBoard* master, TRcBoardConfA* boardConf,
                                                      const DDrBoard::Visibility& visibility);

private:
    std::unique_ptr<TRcInstrSetup> m_user;
    std::unique_ptr<TRcInstrSetup> m_calibration;
    std::unique_ptr<TRcInstrSetup> m_private;
};
