#pragma once

#include "TRcBoardZkbus.h"

#include <cstdint>

class TRcDesc;

// The base of the boards that chain over the first synchronisation bus (the
// KX996 and KX823 digitizers, the averagers and generators built on them):
// the bus type and module limit, the choice of a chain's master, the
// acquisition lock, board initialisation with its self-test and reset; the
// rest it shares with the sync-bus-2 boards. The connection test between two
// boards is the instrument's (a family board gives it).
class TRcBoardZkbus1 : public TRcBoardZkbus
{
public:
    static constexpr int32_t DefaultMaxDevices = 7;
    static constexpr int32_t MaxMaxDevices = 20;

    // The descriptor must be a digitizer descriptor; any other throws
    // std::bad_cast.
    TRcBoardZkbus1(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TRcBoardZkbus1() override;

    bool ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options) override;
    int32_t GetZKBusType() const override;
    int32_t GetMaxNbrZkbusModules() const override;
    DDrStatus AcqLock() override;
    DDrStatus AcqUnlock() override;
    bool AcqIsLocked() override { return m_locked; }
    using TRcBoard::Init_Child;
    DDrStatus Init_Child(const TRcInstrSetup& setup, bool flag) override;
    bool IsZKBUSCompatibleWith(const TRcBoard* other) const override;
    using TRcBoard::Reset;
    DDrStatus Reset(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type) override;

    // The chain's master: the board with the smallest memory, among several
    // the one nearest the middle of the list (the first on a tie); null for
    // an empty list. The manager's sync-bus-1 rule.
    static DDrBoard* GetMaster(DDrBoards& boards);
    // Whether the candidate answers on the asking board's sync bus: a
    // short acquisition of a temporary two-board instrument must run on the
    // candidate and stop with the master. Under bus simulation two
    // compatible boards always count as connected.
    static bool ConnectionExists_TOR366(TRcBoard* asking, TRcBoard* candidate, const DDrSimOptions& options);
    // Sleeps of the connection test, around the candidate's running test.
    static constexpr uint32_t ConnectionTestSleepMicroseconds = 20000;
    // Queues the initialisation writes of the board's parts in one list of
    // that name and executes it.
    DDrStatus InitBoard(const char* listName, const TRcInstrSetup& setup);

    int32_t GetMaxDevices() const { return m_maxDevices; }

protected:
    // Two bytes a sample beyond 8 data bits, raw reads excepted.
    int32_t SampleSize(MvReadType type, int32_t nbrDataBits) const override;
    bool HasMemoryToTest() const override;

private:
    // The reset's writes of the timebase and digitizer controls and its
    // loads, merged into status.
    void ResetParts(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type, DDrStatus& status);

    int32_t m_maxDevices = DefaultMaxDevices;
    bool m_locked = false;
};
