#pragma once

#include "TRcBoardZkbus3.h"
#include "TestRcBoardSlots.h"

#include <cstdint>
#include <memory>
#include <vector>

class TestWiredTimebase;

// A sync-bus-3 board on any module, without parts but a timebase control:
// its forced triggers toggle the trigger bit (bit 26 of main status 1) of
// the simulated modules of the boards it is wired to, on the side its last
// full load's sync-bus clock mode sends them to. The readout
// operations the PCIe reader reaches answer what the test sets and count
// their calls; the other family operations answer "not supported" or
// nothing.
class TestZkbus3Board : public TestRcBoardSlots<TRcBoardZkbus3>
{
public:
    // What the last ReadArray or ReadSequence was asked.
    struct ReadCall
    {
        MvReadType type = 0;
        int32_t flags = 0;
        int32_t segment = 0;
        uint32_t firstSample = 0;
        int32_t nbrSamples = 0;
        int32_t nbrDataBits = 0;
        int64_t segmentAddress = 0;
        uint32_t nbrWords = 0;
        void* buffer = nullptr;
    };

    TestZkbus3Board(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TestZkbus3Board() override;

    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    DDrStatus Clean_Child() override;
    using TRcBoardZkbus3::Init_Child;
    DDrStatus Init_Child(bool) override { return DDrStatus(); }
    DDrStatus CalibrateMini() override { return DDrStatus(); }
    TRcTriggerCntrlA* GetTrigCntrl() const override { return nullptr; }
    TRcSupportCntrl* GetSupportCntrl() const override { return nullptr; }
    TRcTimebaseCntrlA* GetTimebaseCntrl() const override;
    TRcChannelCntrlA* GetChannelCntrl(int32_t) const override { return nullptr; }
    TRcLUVCntrl* GetLUVCntrl() const override { return nullptr; }
    bool HasSARSupport(bool) const override { return false; }
    DDrStatus LoadFull(TRcInstrSetup*, TRcBoardConfA*, DDrSettlingTime*, const TRcBoardDelay*,
                       TRcBoard::AfterLoadType*) override;
    DDrStatus LogicDeviceIO(const DDrLogicDevId&, int32_t, uint32_t, int32_t*, int32_t, int32_t,
                            bool) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus ReadArray(MvReadType type, int32_t flags, const TRcChanDesc& channel, const TRcChanConf& conf,
                        int32_t segment, uint32_t firstSample, int32_t nbrSamples, int32_t nbrDataBits,
                        void* buffer, int64_t segmentAddress, int8_t** dataStart,
                        TRcReadDataTimer* timer) override;
    DDrStatus ReadSequence(MvReadType type, int32_t flags, const TRcChanDesc& channel, uint32_t firstSegment,
                           uint32_t nbrWords, void* buffer, TRcReadDataTimer& timer) override;
    int32_t ReadTDCValue(int32_t) override { return -1; }
    int32_t ReadSparSvValue(int32_t) override { return -1; }
    DDrStatus ReadState(bool& running, bool& preTrigger, bool& postTrigger) override;
    using TRcBoard::Reset;
    DDrStatus Reset(const TRcInstrSetup&, const TRcBaseCntrl::ResetType&) override { return DDrStatus(); }
    DDrStatus ResetMemory(const TRcInstrSetup&) override { return MORVANE_ERROR_NOT_SUPPORTED; }
    DDrStatus ResetTimeStamps() override { return DDrStatus(); }
    DDrStatus TestDDrMemory(const char*, int32_t, int32_t, int32_t, int32_t*, int32_t*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }

    int32_t NbrBytesInSegmentImage(MvReadType type) const override;
    DDrStatus ReadNbrAcquiredSegments(bool running, bool stoppedByUser, int32_t* count) override;
    DDrStatus ReadDescSeq(int32_t count, bool startOnTrigger, const TRcInstrStateMachine& stateMachine,
                          int32_t flags, int64_t* startIndices, double* horPos, uint32_t* timeStampsLo,
                          uint32_t* timeStampsHi) override;
    DDrStatus ReadDescStd(int32_t segment, bool startOnTrigger, const TRcInstrStateMachine& stateMachine,
                          int32_t flags, int64_t* startIndex, double* horPos, uint32_t* timeStampLo,
                          uint32_t* timeStampHi) override;
    DDrStatus SelfCheck() override { return DDrStatus(); }
    DDrStatus WriteLookUpTable(int32_t, double, int32_t, int32_t, const int32_t*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }

    // Wires this board's trigger output to the other's input.
    void WireTo(TestZkbus3Board& other) { m_wiredTo.push_back(&other); }

    // Image bytes a sample (times the segment's samples below).
    int32_t imageSamples = 64;
    // What the board reads for counts and descriptors: the descriptor of
    // segment s has start index 100 s + 1, position 0.25 s and time stamps s
    // and s + 1000.
    int32_t acquiredSegments = 3;
    // A read that does not ignore the TDC finds the trigger this much later:
    // its position grows by the fraction of a sampling interval and its time
    // stamp falls by the picoseconds.
    double tdcPosition = 0.0;
    uint32_t tdcPicoseconds = 0;
    DDrStatus descStatus;
    DDrStatus readStatus;
    int32_t nbrCountReads = 0;
    int32_t nbrDescStdReads = 0;
    int32_t nbrDescSeqReads = 0;
    int32_t nbrLoads = 0;
    int32_t nbrStops = 0;
    ReadCall lastRead;
    // The sync-bus clock mode of the last full load.
    int32_t clockMode = 0;

private:
    void ToggleTrigger();

    std::unique_ptr<TestWiredTimebase> m_timebase;
    std::vector<TestZkbus3Board*> m_wiredTo;
};
