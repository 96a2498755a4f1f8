#pragma once

#include "TRcBoard.h"
#include "TRcBoardZkbus3Registers.h"

#include <cstdint>
#include <memory>

class HW_Reg32Bit;
class HW_Reg32BitRO;
class TRcInstrStateMachine;

// The base of the boards on the third synchronisation bus (the Brisa
// boards): the bus identity (a bus type only when the descriptor asks for
// automatic chaining, one module a chain), the main control's version and
// acquisition-lock registers with the lock built on them, the CPLD version
// information keys, the kernel driver the family needs (major version 2 on)
// and the detection of wired neighbours, which it shares with the
// sync-bus-2 boards. The descriptor is read through the board face; the
// family board takes its own. The family board gives the readout the PCIe
// reader reaches through the six operations below.
class TRcBoardZkbus3 : public TRcBoard, public TRcBoardZkbus3Registers
{
public:
    // The family gives the board configuration the detection loads its
    // boards with (owned by the caller); null until the family registers.
    using BoardConfHook = TRcBoardConfA* (*)(const TRcDescBoardA& desc, const UTlIniFile& iniFile,
                                             UTlAttrList& list);

    static constexpr int32_t VersionAddress = 0x30C;
    static constexpr int32_t AcqLockAddress = 0x370;
    // The value the main control's firmware takes as the acquisition lock.
    static constexpr uint32_t AcqLockPattern = 0x4C4F434B;
    // What a version read that did not happen leaves.
    static constexpr uint32_t NoVersion = 0xFFFFFFFF;

    TRcBoardZkbus3(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TRcBoardZkbus3() override;

    bool ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options) override;
    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    int32_t GetZKBusType() const override;
    int32_t GetMaxNbrZkbusModules() const override;
    bool IsKernelCompatible(bool flag) const override;
    DDrStatus AcqLock() override;
    DDrStatus AcqUnlock() override;
    bool AcqIsLocked() override;
    DDrStatus GetCPLDVersion(int32_t* version) override;
    int32_t GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel, const char* query,
                              void* out) override;
    using TRcBoard::Init_Child;
    DDrStatus Init_Child(const TRcInstrSetup& setup, bool flag) override;
    bool IsZKBUSCompatibleWith(const TRcBoard* other) const override;

    // Bytes of one segment's raw memory image for a sample type.
    virtual int32_t NbrBytesInSegmentImage(MvReadType type) const = 0;
    virtual DDrStatus ReadNbrAcquiredSegments(bool running, bool stoppedByUser, int32_t* count) = 0;
    // The descriptors of the first count segments into the four arrays.
    virtual DDrStatus ReadDescSeq(int32_t count, bool startOnTrigger,
                                  const TRcInstrStateMachine& stateMachine, int32_t flags,
                                  int64_t* startIndices, double* horPos, uint32_t* timeStampsLo,
                                  uint32_t* timeStampsHi) = 0;
    virtual DDrStatus ReadDescStd(int32_t segment, bool startOnTrigger,
                                  const TRcInstrStateMachine& stateMachine, int32_t flags,
                                  int64_t* startIndex, double* horPos, uint32_t* timeStampLo,
                                  uint32_t* timeStampHi) = 0;
    virtual DDrStatus SelfCheck() = 0;
    // Writes a converter's look-up table; target 0 the board's EEPROM and
    // the cache, target 1 the cache alone.
    virtual DDrStatus WriteLookUpTable(int32_t adc, double value, int32_t target, int32_t count,
                                       const int32_t* data) = 0;

    // The whole version word; NoVersion when the read did not happen.
    DDrStatus GetFullCPLDVersionInfo(uint32_t* value) const;
    // Bits 12-8 of the version word.
    DDrStatus GetCPLDFunction(uint32_t* value) const;

    // Finds the board wired to the first board of the group (a chain holds
    // one board, so the first stays alone); it leaves the group for the
    // chain. Every board touched is cleaned again.
    static DDrStatus GetZKBUS3Connected(const DDrSimOptions& options, DDrBoards& candidates,
                                        DDrBoards& connected);
    // Whether every one of the source's forced triggers reaches the watcher.
    static DDrStatus IsZKBUS3TrigConnected(TRcBoardZkbus3* source, TRcBoardZkbus3* watcher, bool* connected);
    // The board at the master position of the chain's configuration, the
    // first one when none is marked; null when it is not a sync-bus-3 board.
    static DDrBoard* GetMaster(DDrBoards& modules);
    static void SetBoardConfHook(BoardConfHook hook);
    static BoardConfHook GetBoardConfHook();

private:
    DDrStatus WriteLock(uint32_t value, uint32_t unread, const char* writeComment, const char* readComment,
                        bool locking);

    std::unique_ptr<HW_Reg32Bit> m_acqLockReg;
    std::unique_ptr<HW_Reg32BitRO> m_versionReg;
    bool m_locked = false;
};
