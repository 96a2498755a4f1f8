#pragma once

#include "TRcBoard.h"
#include "TRcBoardZkbus3Registers.h"

#include <cstdint>
#include <string>

class TRcInstrStateMachine;

// The base of the boards on the fourth synchronisation bus (the GLT9006 VME
// boards): the sync-bus-3 bus identity and detection of wired neighbours
// (one module a chain), without the main control's registers: no
// acquisition lock and a CPLD version word of 0. It adds the queries of the
// SAR acquisition mode. The descriptor is read through the board face; the
// family board takes its own.
class TRcBoardZkbus4 : public TRcBoard, public TRcBoardZkbus3Registers
{
public:
    // The family gives the board configuration the detection loads its
    // boards with (owned by the caller); null until the family registers.
    using BoardConfHook = TRcBoardConfA* (*)(const TRcDescBoardA& desc, const UTlIniFile& iniFile,
                                             UTlAttrList& list);

    TRcBoardZkbus4(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TRcBoardZkbus4() override;

    bool ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options) override;
    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    int32_t GetZKBusType() const override;
    int32_t GetMaxNbrZkbusModules() const override;
    // The device layer's check alone: the kernel versions these boards
    // accept are not told apart.
    bool IsKernelCompatible(bool flag) const override;
    // Refused: the boards have no acquisition lock.
    DDrStatus AcqLock() override;
    DDrStatus AcqUnlock() override;
    bool AcqIsLocked() override { return m_locked; }
    DDrStatus GetCPLDVersion(int32_t* version) override;
    int32_t GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel, const char* query,
                              void* out) override;
    bool HasSARSupport(bool zkbusInUse) const override;
    using TRcBoard::Init_Child;
    DDrStatus Init_Child(const TRcInstrSetup& setup, bool flag) override;
    bool IsZKBUSCompatibleWith(const TRcBoard* other) const override;

    virtual int32_t NbrBytesInSegmentImage(MvReadType type) const = 0;
    virtual DDrStatus ReadNbrAcquiredSegments(bool running, bool stoppedByUser, int32_t* count) = 0;
    virtual DDrStatus ReadDescSeq(int32_t count, bool startOnTrigger,
                                  const TRcInstrStateMachine& stateMachine, int32_t flags,
                                  int64_t* startIndices, double* horPos, uint32_t* timeStampsLo,
                                  uint32_t* timeStampsHi) = 0;
    virtual DDrStatus ReadDescStd(int32_t segment, bool startOnTrigger,
                                  const TRcInstrStateMachine& stateMachine, int32_t flags,
                                  int64_t* startIndex, double* horPos, uint32_t* timeStampLo,
                                  uint32_t* timeStampHi) = 0;
    virtual DDrStatus SelfCheck() = 0;
    virtual DDrStatus WriteLookUpTable(int32_t adc, double value, int32_t target, int32_t count,
                                       const int32_t* data) = 0;

    // The whole version word: always 0.
    DDrStatus GetFullCPLDVersionInfo(uint32_t* value) const;
    // Bits 12-8 of the version word.
    DDrStatus GetCPLDFunction(uint32_t* value) const;
    // The timebase control's answer; a board without one cannot tell
    // (not supported, not ready).
    DDrStatus AcqSARDataReady(bool* ready);

    static DDrStatus GetZKBUS3Connected(const DDrSimOptions& options, DDrBoards& candidates,
                                        DDrBoards& connected);
    static DDrStatus IsZKBUS3TrigConnected(TRcBoardZkbus4* source, TRcBoardZkbus4* watcher, bool* connected);
    // The board at the master position of the chain's configuration, the
    // first one when none is marked; null when it is not a sync-bus-4 board.
    static DDrBoard* GetMaster(DDrBoards& modules);
    static void SetBoardConfHook(BoardConfHook hook);
    static BoardConfHook GetBoardConfHook();

protected:
    // The query cut to the copy the information calls make, upper-cased.
    static std::string UpperQuery(const char* query);

private:
    const bool m_locked = false;
};
