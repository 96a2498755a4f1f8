#include "TestZkbus3Board.h"

#include "HW_Control.h"
#include "TRcBaseCntrl.h"
#include "TRcBoardRead.h"
#include "TRcInstrSetup.h"
#include "TRcZkbusSetup.h"
#include "TestSimBoard.h"
#include "TestWiredTimebase.h"

namespace {

constexpr uint32_t Zkbus3TriggerToggle = 0x04000000;
// The sync-bus clock modes that send the triggers to one side.
constexpr int32_t TriggersToLeft = 6;
constexpr int32_t TriggersToRight = 7;

} // namespace

TestZkbus3Board::TestZkbus3Board(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TestRcBoardSlots<TRcBoardZkbus3>(device, iniFile, geoMap)
{}

TestZkbus3Board::~TestZkbus3Board()
{
    Clean();
}

DDrStatus TestZkbus3Board::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                        const Visibility& visibility, int32_t value1, int32_t value2)
{
    const DDrStatus status =
        TRcBoardZkbus3::Create_Child(logFile, progress, role, visibility, value1, value2);
    if (status.GetSeverity() > 1) {
        return status;
    }
    m_timebase = std::make_unique<TestWiredTimebase>(GetBoardDesc(), GetHW_Control(), GetIniFile());
    m_timebase->AddToLoadLists(GetHW_Control());
    m_timebase->fired = [this] {
        for (TestZkbus3Board* other : m_wiredTo) {
            const bool atLeft = other->GetPosInCrate() < GetPosInCrate();
            if (clockMode == (atLeft ? TriggersToLeft : TriggersToRight)) {
                other->ToggleTrigger();
            }
        }
    };
    return status;
}

DDrStatus TestZkbus3Board::Clean_Child()
{
    m_timebase.reset();
    return TRcBoardZkbus3::Clean_Child();
}

TRcTimebaseCntrlA* TestZkbus3Board::GetTimebaseCntrl() const
{
    return m_timebase.get();
}

void TestZkbus3Board::ToggleTrigger()
{
    if (auto* sim = dynamic_cast<TestSimBoard*>(&GetDevice()); sim != nullptr) {
        sim->registers[TRcBaseCntrl::MainControl1Address / 4 % TestSimBoard::Registers] ^=
            Zkbus3TriggerToggle;
    }
}

DDrStatus TestZkbus3Board::LoadFull(TRcInstrSetup* setup, TRcBoardConfA*, DDrSettlingTime*,
                                    const TRcBoardDelay*, TRcBoard::AfterLoadType*)
{
    ++nbrLoads;
    const TRcZkbusSetup* zkbus = setup != nullptr ? setup->GetZkbusSetup(GetBoardId()) : nullptr;
    clockMode = zkbus != nullptr ? zkbus->GetZKBusClock() : 0;
    return DDrStatus();
}

DDrStatus TestZkbus3Board::ReadState(bool& running, bool& preTrigger, bool& postTrigger)
{
    running = false;
    preTrigger = false;
    postTrigger = false;
    return DDrStatus();
}

DDrStatus TestZkbus3Board::ReadArray(MvReadType type, int32_t flags, const TRcChanDesc&, const TRcChanConf&,
                                     int32_t segment, uint32_t firstSample, int32_t nbrSamples,
                                     int32_t nbrDataBits, void* buffer, int64_t segmentAddress,
                                     int8_t** dataStart, TRcReadDataTimer*)
{
    lastRead =
        ReadCall{type, flags, segment, firstSample, nbrSamples, nbrDataBits, segmentAddress, 0, buffer};
    if (dataStart != nullptr) {
        *dataStart = static_cast<int8_t*>(buffer);
    }
    return readStatus;
}

DDrStatus TestZkbus3Board::ReadSequence(MvReadType type, int32_t flags, const TRcChanDesc&,
                                        uint32_t firstSegment, uint32_t nbrWords, void* buffer,
                                        TRcReadDataTimer&)
{
    lastRead = ReadCall{type, flags, static_cast<int32_t>(firstSegment), 0, 0, 0, 0, nbrWords, buffer};
    return readStatus;
}

int32_t TestZkbus3Board::NbrBytesInSegmentImage(MvReadType type) const
{
    return imageSamples * TRcBoardRead::GetBytesPerSample(type);
}

DDrStatus TestZkbus3Board::ReadNbrAcquiredSegments(bool, bool, int32_t* count)
{
    ++nbrCountReads;
    *count = acquiredSegments;
    return DDrStatus();
}

DDrStatus TestZkbus3Board::ReadDescSeq(int32_t count, bool, const TRcInstrStateMachine&, int32_t flags,
                                       int64_t* startIndices, double* horPos, uint32_t* timeStampsLo,
                                       uint32_t* timeStampsHi)
{
    ++nbrDescSeqReads;
    const bool tdc = (flags & MvIgnoreTDC) == 0;
    for (int32_t segment = 0; segment < count; ++segment) {
        startIndices[segment] = 100 * segment + 1;
        horPos[segment] = 0.25 * segment + (tdc ? tdcPosition : 0.0);
        timeStampsLo[segment] = static_cast<uint32_t>(segment) - (tdc ? tdcPicoseconds : 0U);
        timeStampsHi[segment] = static_cast<uint32_t>(segment) + 1000;
    }
    return descStatus;
}

DDrStatus TestZkbus3Board::ReadDescStd(int32_t segment, bool, const TRcInstrStateMachine&, int32_t flags,
                                       int64_t* startIndex, double* horPos, uint32_t* timeStampLo,
                                       uint32_t* timeStampHi)
{
    ++nbrDescStdReads;
    const bool tdc = (flags & MvIgnoreTDC) == 0;
    *startIndex = 100 * segment + 1;
    *horPos = 0.25 * segment + (tdc ? tdcPosition : 0.0);
    *timeStampLo = static_cast<uint32_t>(segment) - (tdc ? tdcPicoseconds : 0U);
    *timeStampHi = static_cast<uint32_t>(segment) + 1000;
    return descStatus;
}
