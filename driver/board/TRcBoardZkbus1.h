#pragma once

#include "TRcBoard.h"

#include <cstdint>
#include <memory>

class HW_Reg32BitRO;
class TRcBoardReadOptions;
class TRcDesc;
class TRcDigitizerCntrlA;

// The base of the boards that chain over the first synchronisation bus (the
// KX996 and KX823 digitizers, the averagers and generators built on them):
// the bus type and module limit, the choice of a chain's master, the
// acquisition lock, board initialisation with its self-test, reset, state
// read, memory reset and test, logic-device access, the CPLD version and the
// readout of a standard waveform or of a sequence through the digitizer
// controllers of the family board. The connection test between two boards
// is the instrument's (a family board gives it).
class TRcBoardZkbus1 : public TRcBoard
{
public:
    static constexpr int32_t DefaultMaxDevices = 7;
    static constexpr int32_t MaxMaxDevices = 20;
    static constexpr int32_t CPLDVersionAddress = 0x30C;

    // The descriptor must be a digitizer descriptor; any other throws
    // std::bad_cast.
    TRcBoardZkbus1(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TRcBoardZkbus1() override;

    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    int32_t GetZKBusType() const override;
    int32_t GetMaxNbrZkbusModules() const override;
    DDrStatus PowerDevice(bool on) override;
    DDrStatus AcqLock() override;
    DDrStatus AcqUnlock() override;
    bool AcqIsLocked() override { return m_locked; }
    DDrStatus CalibrateMini() override;
    DDrStatus GetCPLDVersion(int32_t* version) override;
    bool HasSARSupport(bool zkbusInUse) const override;
    using TRcBoard::Init_Child;
    DDrStatus Init_Child(const TRcInstrSetup& setup, bool flag) override;
    bool IsZKBUSCompatibleWith(const TRcBoard* other) const override;
    DDrStatus LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count, int32_t* data,
                            int32_t write, int32_t space, bool flag) override;
    DDrStatus ReadArray(MvReadType type, int32_t flags, const TRcChanDesc& channel, const TRcChanConf& conf,
                        int32_t segment, uint32_t firstSample, int32_t nbrSamples, int32_t nbrDataBits,
                        void* buffer, int64_t segmentAddress, int8_t** dataStart,
                        TRcReadDataTimer* timer) override;
    DDrStatus ReadSequence(MvReadType type, int32_t flags, const TRcChanDesc& channel, uint32_t firstSegment,
                           uint32_t nbrWords, void* buffer, TRcReadDataTimer& timer) override;
    int32_t ReadTDCValue(int32_t segment) override;
    int32_t ReadSparSvValue(int32_t segment) override;
    DDrStatus ReadState(bool& running, bool& preTrigger, bool& postTrigger) override;
    using TRcBoard::Reset;
    DDrStatus Reset(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type) override;
    DDrStatus ResetMemory(const TRcInstrSetup& setup) override;
    DDrStatus ResetTimeStamps() override;
    DDrStatus TestDDrMemory(const char* name, int32_t pass, int32_t offset1, int32_t offset2,
                            int32_t* result1, int32_t* result2) override;
    virtual TRcDigitizerCntrlA* GetDigCntrl(int32_t index) const = 0;

    // The chain's master: the board with the smallest memory, among several
    // the one nearest the middle of the list (the first on a tie); null for
    // an empty list. The manager's sync-bus-1 rule.
    static DDrBoard* GetMaster(DDrBoards& boards);
    // Queues the initialisation writes of the board's parts in one list of
    // that name and executes it.
    DDrStatus InitBoard(const char* listName, const TRcInstrSetup& setup);

    const TRcDesc& GetTRcDesc() const { return m_desc; }
    int32_t GetMaxDevices() const { return m_maxDevices; }

private:
    DDrStatus SetLock(bool lock);
    TRcBoardReadOptions MakeReadOptions(int32_t flags) const;
    // The digitizer controllers loaded with the channel; false when none.
    bool LoadedControllers(const TRcChanDesc& channel, int32_t& count, int32_t* controllers) const;
    DDrStatus ReadPort(const char* kind, uint32_t address, uint32_t words, void* buffer,
                       TRcReadDataTimer* timer);
    DDrStatus SelfTest();

    const TRcDesc& m_desc;
    int32_t m_maxDevices = DefaultMaxDevices;
    std::unique_ptr<HW_Reg32BitRO> m_cpldVersionReg;
    bool m_locked = false;
};
