#pragma once

#include "TRcBoardZkbus.h"

#include <cstdint>
#include <memory>

class TRcBoardConfA;
class TRcCalibratorTDCFenS863;

// The base of the boards that chain over the second synchronisation bus (the
// KX858 digitizers and their variants, the GLT9066 boards and the generators
// built on them): the bus type and module limit, the kernel driver they
// need, and the detection of the neighbours wired to the left and to the
// right of a board by forcing triggers and watching them arrive; the
// readout and the other board operations it shares with the sync-bus-1
// boards. The family boards give the lock, the reset and the digitizer
// controllers.
class TRcBoardZkbus2 : public TRcBoardZkbus
{
public:
    // The family gives the board configuration the detection loads its
    // boards with (owned by the caller); null until the family registers.
    using BoardConfHook = TRcBoardConfA* (*)(const TRcDesc& desc, const UTlIniFile& iniFile,
                                             UTlAttrList& list);

    // The descriptor must be a digitizer descriptor; any other throws
    // std::bad_cast.
    TRcBoardZkbus2(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TRcBoardZkbus2() override;

    bool ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options) override;
    int32_t GetZKBusType() const override;
    int32_t GetMaxNbrZkbusModules() const override;
    bool IsKernelCompatible(bool strict) const override;
    bool IsZKBUSCompatibleWith(const TRcBoard* other) const override;
    virtual DDrStatus InitFlash(bool* done);
    // The TDC calibrator the board configuration of the family needs; null
    // when the board has none.
    virtual const TRcCalibratorTDCFenS863* GetCalTdc() const = 0;
    // Writes a converter's look-up table; target 0 the board's EEPROM and
    // the cache, target 1 the cache alone.
    virtual DDrStatus WriteLookUpTable(int32_t adc, double value, int32_t target, int32_t count,
                                       const int32_t* data) = 0;

    // Finds the boards wired to the first board of the group; those that
    // join leave the group for the chain, the first board first. Every board
    // touched is cleaned again.
    static DDrStatus GetZKBUS2Connected(const DDrSimOptions& options, DDrBoards& boards,
                                        DDrBoards& connected);
    // Whether every one of the reference's forced triggers reaches the
    // candidate.
    static DDrStatus IsZKBUS2TrigConnected(TRcBoardZkbus2* reference, TRcBoardZkbus2* candidate,
                                           bool* connected);
    // The board at the master position of the chain's configuration, the
    // first one when none is marked; null when it is not a sync-bus-2 board.
    static DDrBoard* GetMaster(DDrBoards& boards);
    static void SetBoardConfHook(BoardConfHook hook);
    static BoardConfHook GetBoardConfHook();

    // Segmented acquisition: the write bank, and every memory moved to its
    // next free bank.
    DDrStatus AcqSARDataReady(bool* ready);
    DDrStatus LoadFreeBank();

protected:
    // Four bytes a sample for raw 32-bit reads and the single-channel
    // combination, two for 9 to 12 data bits, else one.
    int32_t SampleSize(MvReadType type, int32_t nbrDataBits) const override;
    bool HasMemoryToTest() const override;

    // The module's capabilities word of the last read of them it answered
    // over the makings of this board, all ones before any.
    uint32_t m_capabilities = 0xFFFFFFFF;
};
