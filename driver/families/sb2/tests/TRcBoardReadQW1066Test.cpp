// The QW1066 readers on a GLT9066 board of the recording module, whose data
// ports answer word k with the sample k (the index runs on across reads until
// rewound): which reads transfer, the unscrambled channels against numpy's
// reference of the word map (TRcBoardReadQW1066Golden.py), and the refusals.
#include <gtest/gtest.h>

#include "MvStatusCodes.h"
#include "DDrFpgaFirmwareGltComm.h"
#include "DDrFpgaFirmwareGltProc.h"
#include "DDrIOCtl.h"
#include "DDrSettlingTime.h"
#include "FailingAllocationsScope.h"
#include "HW_RegisterA.h"
#include "TestGlt9066BoardRig.h"
#include "TestTor866PortWords.h"
#include "TRcBoardConfA.h"
#include "TRcBoardGLT9066.h"
#include "TRcBoardReadGLT9066.h"
#include "TRcBoardReadQW1066Fifo.h"
#include "TRcBoardReadQW1066Tor.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcDigitizerCntrlLikeFRT1066.h"
#include "TRcInstrKX858.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcLUVCntrl.h"
#include "TRcReadDataTimer.h"
#include "TRcSqnceAddress.h"
#include "TRcTOR866.h"
#include "TRcWformAddress.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qw1066reader_test {

constexpr int32_t ImageBytes = 4096;

struct Reference
{
    std::array<int16_t, 4> head;
    int64_t sum;
    int64_t weightedSum;
};

// From TRcBoardReadQW1066Golden.py.
const Reference Path0[4] = {
    {{3000, 3002, 3004, 3006}, 2147608, 734262896},
    {{3001, 3003, 3005, 3007}, 2148608, 734763396},
    {{7097, 7099, 7101, 7103}, 6244608, 2784811396},
    {{7096, 7098, 7100, 7102}, 6243608, 2784310896},
};
const Reference Path3Channel0{{1900, 1901, 1902, 1903}, 323704, 32044848};
const Reference Path3Channel3{{3948, 3949, 3950, 3951}, 1142904, 196294448};
const Reference Path7Start6{{3, 1027, 4, 1028}, 53950, 2791725};
const Reference Path7Start1023{{1535, 512, 1536, 513}, 574000, 148867375};
const Reference ThreeSegmentsChannel2{{12289, 12291, 12293, 12295}, 113246208, 386603678720};
const Reference FifoPath0Channel1{{1, 3, 5, 7}, 1000000, 667166500};
const Reference FifoPath5Channel2{{8192, 8193, 8194, 8195}, 4220750, 1067714500};
const Reference FifoPath9{{0, 8192, 1, 8193}, 3329040, 1314542254};
const Reference Frt9566[3] = {
    {{4099, 4103, 4107, 4111}, 270400, 8875360},
    {{3, 7, 11, 15}, 8256, 355680},
    {{4096, 4100, 4104, 4108}, 270208, 8869120},
};

void ExpectReference(const int16_t* samples, int32_t count, const Reference& reference)
{
    ASSERT_GE(count, 4);
    EXPECT_EQ((std::array<int16_t, 4>{samples[0], samples[1], samples[2], samples[3]}), reference.head);
    int64_t sum = 0;
    int64_t weighted = 0;
    for (int32_t i = 0; i < count; ++i) {
        sum += samples[i];
        weighted += int64_t{i + 1} * samples[i];
    }
    EXPECT_EQ(sum, reference.sum);
    EXPECT_EQ(weighted, reference.weightedSum);
}

// The readers with a fixed segment image, as the loaded setup would give it.
template <class Reader> class FixedImage : public Reader
{
public:
    using Reader::Reader;
    int32_t GetNbrBytesInSegmentImage(const TRcInstrSetup&, const TRcChanDesc&, const MvReadDataMode&,
                                      const MvReadType&) override
    {
        return imageBytes;
    }
    int32_t imageBytes = ImageBytes;
};

// A GLT9066 board of a model on the recording module and the two QW1066
// readers over it.
class ReaderRig : public TestGlt9066BoardRig<>
{
public:
    explicit ReaderRig(const char* model, const std::string& iniLines = {})
        : TestGlt9066BoardRig<>(model, true, iniLines)
    {
        if (created.GetSeverity() > 2) {
            return;
        }
        tor = std::make_unique<FixedImage<TRcBoardReadQW1066Tor>>(
            sim.get(), board.get(), &board->GetTRcDesc(), board->GetDigCntrl(0), list, ini);
        fifo = std::make_unique<FixedImage<TRcBoardReadQW1066Fifo>>(
            sim.get(), board.get(), &board->GetTRcDesc(), board->GetDigCntrl(0), list, ini);
        fpga = std::make_unique<FixedImage<TRcBoardReadGLT9066>>(sim.get(), board.get(), &board->GetTRcDesc(),
                                                                 board->GetDigCntrl(0), list, ini);
        sim->ClearRecords();
    }

    static TRcChanConf Conf(int32_t nbrAdc, MvPath path)
    {
        TRcChanConf conf;
        conf.nbrAdc = nbrAdc;
        conf.path = path;
        return conf;
    }

    const TRcChanDesc& Channel(int32_t channel) const { return *board->GetDigChanDesc(channel); }

    // One segment of a channel into out; the status and where the data begin.
    DDrStatus Single(TRcBoardRead& reader, int32_t channel, const TRcChanConf& conf, int32_t segment,
                     int64_t start, std::vector<int16_t>& out, int8_t** first = nullptr,
                     MvReadType type = ReadInt16)
    {
        TRcWformAddress address;
        address.m_startIndex = start;
        return reader.ReadSingleSegment(*setup, stateMachine, Channel(channel), conf, 0, type, 0, segment, 0,
                                        static_cast<int64_t>(out.size()), address, out.data(),
                                        static_cast<uint32_t>(out.size() * 2), first, timer);
    }

    DDrStatus Multi(TRcBoardRead& reader, int32_t channel, const TRcChanConf& conf, uint32_t first,
                    uint32_t segments, std::vector<int16_t>& out)
    {
        TRcSqnceAddress address;
        int8_t* begin = nullptr;
        return reader.ReadMultiSegment(*setup, stateMachine, Channel(channel), conf, 1, ReadInt16, 0, first,
                                       segments, address, out.data(), static_cast<uint32_t>(out.size() * 2),
                                       &begin, timer);
    }

    size_t Transfers() const { return sim->Reads().size(); }

    std::unique_ptr<FixedImage<TRcBoardReadQW1066Tor>> tor;
    std::unique_ptr<FixedImage<TRcBoardReadQW1066Fifo>> fifo;
    std::unique_ptr<FixedImage<TRcBoardReadGLT9066>> fpga;
    TRcInstrStateMachine stateMachine;
    TRcReadDataTimer timer;
};

// An instrument setup of a rig's board, loaded in an acquisition mode: in
// the QW1066 mode and those of the FPGA memories the memory controllers
// read through their D-port.
struct LoadedSetup
{
    LoadedSetup(ReaderRig& rig, TRcDescBoardA::AcqMode mode)
    {
        conf =
            TRcInstrKX858::new_TRcBoardConf(rig.board->GetTRcDesc(), rig.ini, rig.board->GetCalTdc(), list);
        TRcBoard* boards[] = {rig.board.get()};
        status =
            TRcInstrSetup::Create(list, boards, 1, 0, conf.get(), UTlSetupBase::Visibility::Publish, setup);
        if (status.GetSeverity() > 1) {
            return;
        }
        status.KeepWorse(list.SetAttrLong(0, "mode", mode, false));
        TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyNow;
        status.KeepWorse(setup->Update(false, false, true, apply));
        DDrSettlingTime settling;
        TRcBoard::AfterLoadType afterLoad = TRcBoard::AfterLoadNothing;
        status.KeepWorse(rig.board->LoadFull(setup.get(), conf.get(), &settling, nullptr, &afterLoad));
    }

    UTlAttrList list{1};
    std::unique_ptr<TRcBoardConfA> conf;
    std::unique_ptr<TRcInstrSetup> setup;
    DDrStatus status;
};

class QW1066TorReader : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString(); }

    ReaderRig rig{"FRT1066"};
};

TEST_F(QW1066TorReader, OneTransferServesTheFourChannelsAndASecondReadOfAChannelTransfersAgain)
{
    const TRcChanConf conf = ReaderRig::Conf(1, 0);
    std::vector<int16_t> out(1000);
    ASSERT_EQ(rig.Single(*rig.tor, 0, conf, 0, 1500, out).GetCode(), VI_SUCCESS);
    ExpectReference(out.data(), 1000, Path0[0]);
    const std::vector<TestGlt9066Module::Read> reads = rig.sim->Reads();
    ASSERT_EQ(reads.size(), 2u) << "one read of each memory controller";
    EXPECT_EQ(reads[0], reads[1]) << "both from the port of digitizer control 0";
    EXPECT_EQ(reads[0].words, static_cast<uint32_t>(ImageBytes));
    rig.stateMachine.Read();
    for (int32_t channel = 1; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        ASSERT_EQ(rig.Single(*rig.tor, channel, conf, 0, 1500, out).GetCode(), VI_SUCCESS);
        ExpectReference(out.data(), 1000, Path0[channel]);
    }
    EXPECT_EQ(rig.Transfers(), 2u);
    rig.sim->RewindPorts();
    ASSERT_EQ(rig.Single(*rig.tor, 0, conf, 0, 1500, out).GetCode(), VI_SUCCESS);
    ExpectReference(out.data(), 1000, Path0[0]);
    EXPECT_EQ(rig.Transfers(), 4u);
}

TEST_F(QW1066TorReader, AnotherSegmentOrTheFirstReadAfterAStartTransfersAgain)
{
    const TRcChanConf conf = ReaderRig::Conf(1, 0);
    std::vector<int16_t> out(16);
    ASSERT_EQ(rig.Single(*rig.tor, 0, conf, 0, 0, out).GetCode(), VI_SUCCESS);
    rig.stateMachine.Read();
    ASSERT_EQ(rig.Single(*rig.tor, 1, conf, 1, 0, out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.Transfers(), 4u) << "channel 1 not consumed, but another segment";
    rig.stateMachine.AcqStart();
    ASSERT_EQ(rig.Single(*rig.tor, 2, conf, 1, 0, out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.Transfers(), 6u) << "no read since the start";
}

TEST_F(QW1066TorReader, TwoAdcPathsTakeOneBufferEachAndWrapInTheirImage)
{
    const TRcChanConf conf = ReaderRig::Conf(2, 3);
    std::vector<int16_t> out(400);
    ASSERT_EQ(rig.Single(*rig.tor, 0, conf, 0, 1900, out).GetCode(), VI_SUCCESS);
    ExpectReference(out.data(), 400, Path3Channel0);
    ASSERT_EQ(rig.sim->Reads().size(), 2u);
    EXPECT_EQ(rig.sim->Reads()[0].words, static_cast<uint32_t>(ImageBytes / 2));
    rig.stateMachine.Read();
    ASSERT_EQ(rig.Single(*rig.tor, 3, conf, 0, 1900, out).GetCode(), VI_SUCCESS);
    ExpectReference(out.data(), 400, Path3Channel3);
}

// Four ADCs interleave from a multiple of 4: the samples before the start are
// filled into a scratch buffer, and the array receives exactly the samples
// asked for, from its start.
TEST_F(QW1066TorReader, FourAdcPathsFillNoMoreThanTheArrayFromItsStart)
{
    const TRcChanConf conf = ReaderRig::Conf(4, 7);
    constexpr int16_t Untouched = 0x5A5A;
    std::vector<int16_t> out(100);
    std::vector<int16_t> guarded(out.size() + 8, Untouched);
    int8_t* first = nullptr;
    TRcWformAddress address;
    address.m_startIndex = 6;
    ASSERT_EQ(rig.tor
                  ->ReadSingleSegment(*rig.setup, rig.stateMachine, rig.Channel(0), conf, 0, ReadInt16, 0, 0,
                                      0, 100, address, guarded.data(), 200, &first, rig.timer)
                  .GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(first, reinterpret_cast<int8_t*>(guarded.data()));
    ExpectReference(guarded.data(), 100, Path7Start6);
    for (size_t i = 100; i < guarded.size(); ++i) {
        EXPECT_EQ(guarded[i], Untouched) << "sample " << i << " lies past the array";
    }
    std::vector<int16_t> wrapped(500);
    rig.stateMachine.AcqStart();
    rig.sim->RewindPorts();
    ASSERT_EQ(rig.Single(*rig.tor, 0, conf, 0, 1023, wrapped, &first).GetCode(), VI_SUCCESS);
    EXPECT_EQ(first, reinterpret_cast<int8_t*>(wrapped.data()));
    ExpectReference(wrapped.data(), 500, Path7Start1023);
}

// The buffers of an earlier single segment do not serve a sequence: the
// sequence transfers what it needs.
TEST_F(QW1066TorReader, ASequenceAfterASingleSegmentTransfersItsOwnWords)
{
    const TRcChanConf conf = ReaderRig::Conf(1, 0);
    std::vector<int16_t> one(16);
    ASSERT_EQ(rig.Single(*rig.tor, 0, conf, 5, 0, one).GetCode(), VI_SUCCESS);
    rig.stateMachine.Read();
    rig.sim->RewindPorts();
    rig.sim->ClearRecords();
    std::vector<int16_t> out(3 * ImageBytes / 2);
    ASSERT_EQ(rig.Multi(*rig.tor, 2, conf, 0, 3, out).GetCode(), VI_SUCCESS);
    ASSERT_EQ(rig.sim->Reads().size(), 2u);
    EXPECT_EQ(rig.sim->Reads()[0].words, static_cast<uint32_t>(3 * ImageBytes));
    ExpectReference(out.data(), static_cast<int32_t>(out.size()), ThreeSegmentsChannel2);
    rig.sim->ClearRecords();
    ASSERT_EQ(rig.Multi(*rig.tor, 3, conf, 0, 3, out).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(rig.sim->Reads().empty()) << "the same sequence for another channel";
}

TEST_F(QW1066TorReader, RefusalsAndRequestsPastTheBuffersTransferNothing)
{
    std::vector<int16_t> out(64);
    int8_t* first = nullptr;
    EXPECT_EQ(rig.Single(*rig.tor, 0, ReaderRig::Conf(1, 0), 0, 0, out, &first, ReadInt8).GetCode(),
              MORVANE_ERROR_DATATYPE);
    EXPECT_EQ(rig.Single(*rig.tor, 0, ReaderRig::Conf(4, 11), 0, 0, out, &first).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(first, nullptr) << "a path above 10 leaves the out-pointer";
    rig.sim->ClearRecords();
    rig.tor->imageBytes = TRcBoardReadQW1066Tor::BufferWords + 2;
    EXPECT_EQ(rig.Single(*rig.tor, 0, ReaderRig::Conf(1, 0), 0, 0, out).GetCode(),
              MORVANE_ERROR_BUFFER_OVERFLOW);
    rig.tor->imageBytes = ImageBytes;
    std::vector<int16_t> many(64 * ImageBytes / 2);
    EXPECT_EQ(rig.Multi(*rig.tor, 0, ReaderRig::Conf(1, 0), 0, 64, many).GetCode(),
              MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(rig.Single(*rig.tor, 0, ReaderRig::Conf(1, 0), 0, -1, out).GetCode(),
              MORVANE_ERROR_BUFFER_OVERFLOW)
        << "a start before the segment's image";
    TRcSqnceAddress sequence;
    int8_t* begin = nullptr;
    EXPECT_EQ(rig.tor
                  ->ReadMultiSegment(*rig.setup, rig.stateMachine, rig.Channel(0), ReaderRig::Conf(1, 0), 1,
                                     ReadInt8, 0, 0, 1, sequence, many.data(),
                                     static_cast<uint32_t>(many.size() * 2), &begin, rig.timer)
                  .GetCode(),
              MORVANE_ERROR_DATATYPE);
    EXPECT_EQ(rig.tor
                  ->ReadMultiSegment(*rig.setup, rig.stateMachine, rig.Channel(0), ReaderRig::Conf(1, 0), 1,
                                     ReadInt16, 0, 0, 1, sequence, nullptr, 0, &begin, rig.timer)
                  .GetCode(),
              MORVANE_ERROR_DATA_ARRAY);
    EXPECT_TRUE(rig.sim->Reads().empty());
    std::vector<int16_t> small(ImageBytes / 2 - 1);
    EXPECT_EQ(rig.Multi(*rig.tor, 0, ReaderRig::Conf(1, 0), 0, 1, small).GetCode(),
              MORVANE_ERROR_BUFFER_OVERFLOW)
        << "an array smaller than the images";
    TRcWformAddress address;
    EXPECT_EQ(rig.tor
                  ->ReadSingleSegment(*rig.setup, rig.stateMachine, rig.Channel(0), ReaderRig::Conf(1, 0), 0,
                                      ReadInt16, 0, 0, 0, 4, address, nullptr, 0, nullptr, rig.timer)
                  .GetCode(),
              MORVANE_ERROR_DATA_ARRAY);
}

// A channel that the combination in force leaves out has no converters in
// its configuration, and the buffers hold only other channels' words: both
// readers refuse it before any transfer and leave the caller's array as it
// was, the single segments and the sequences alike, whatever the length.
TEST_F(QW1066TorReader, AChannelTheCombinationLeavesOutIsRefusedBeforeAnyTransfer)
{
    struct Case
    {
        const char* reader;
        bool sequence;
        MvPath path;
        int32_t channel;
        size_t samples;
    };
    const Case cases[] = {
        {"tor", false, 1, 0, 64},    {"tor", false, 6, 3, 64},  {"tor", false, 7, 0, 64},
        {"tor", false, 1, 1, 40000}, {"tor", true, 5, 1, 2048}, {"tor", true, 10, 2, 2048},
        {"fifo", false, 3, 1, 64},   {"fifo", false, 8, 0, 64}, {"fifo", false, 4, 3, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reader << (c.sequence ? " sequence" : " segment") << ", path "
                                        << c.path << ", channel " << c.channel << ", " << c.samples);
        rig.sim->ClearRecords();
        rig.stateMachine.AcqStart();
        TRcBoardRead& reader = std::string(c.reader) == "tor" ? static_cast<TRcBoardRead&>(*rig.tor)
                                                              : static_cast<TRcBoardRead&>(*rig.fifo);
        std::vector<int16_t> out(c.samples, 0x5A5A);
        const TRcChanConf conf = ReaderRig::Conf(0, c.path);
        const DDrStatus status = c.sequence ? rig.Multi(reader, c.channel, conf, 0, 1, out)
                                            : rig.Single(reader, c.channel, conf, 0, 0, out);
        EXPECT_EQ(status.GetCode(), MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL) << status.GetString();
        EXPECT_TRUE(rig.sim->Reads().empty());
        EXPECT_EQ(std::count(out.begin(), out.end(), int16_t{0x5A5A}),
                  static_cast<std::ptrdiff_t>(out.size()));
    }
}

// Each controller's transfer follows the timebase's word that puts its data
// in the port: a word that did not reach the module leaves the other
// controller's data there, and the read fails although both transfers
// succeed.
TEST_F(QW1066TorReader, ATransferWhoseDataSourceWordFailedReportsIt)
{
    std::vector<int16_t> out(16);
    rig.sim->FailRequests(IOCTL_READ_WRITE, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(rig.Single(*rig.tor, 0, ReaderRig::Conf(1, 0), 0, 0, out).GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(rig.Transfers(), 2u);
}

// A failed transfer leaves nothing in the buffers to serve: the next
// channel's read transfers again instead of unscrambling the words of the
// read that failed.
TEST_F(QW1066TorReader, AFailedTransferServesNoOtherChannel)
{
    const TRcChanConf conf = ReaderRig::Conf(1, 0);
    std::vector<int16_t> out(16);
    rig.sim->FailRequests(IOCTL_READ_WRITE, MORVANE_ERROR_IO_WRITE);
    ASSERT_EQ(rig.Single(*rig.tor, 0, conf, 0, 0, out).GetCode(), MORVANE_ERROR_IO_WRITE);
    rig.sim->FailRequests(IOCTL_READ_WRITE, 0);
    rig.stateMachine.Read();
    ASSERT_EQ(rig.Single(*rig.tor, 1, conf, 0, 0, out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.Transfers(), 4u);
}

// A data transfer the device refused leaves the buffers without the
// memories' words: the read reports the device's status, from the
// controllers as from the FIFOs.
TEST_F(QW1066TorReader, ATransferTheDeviceRefusedReportsIt)
{
    std::vector<int16_t> out(16);
    for (const uint32_t request : {IOCTL_READ, IOCTL_READ_FIXED, IOCTL_READ_DMA}) {
        rig.sim->FailRequests(request, MORVANE_ERROR_IO_READ);
    }
    std::vector<int16_t> image(ImageBytes / 2);
    EXPECT_EQ(rig.Single(*rig.tor, 0, ReaderRig::Conf(1, 0), 0, 0, out).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(rig.Multi(*rig.tor, 0, ReaderRig::Conf(1, 0), 0, 1, image).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(rig.Single(*rig.fifo, 0, ReaderRig::Conf(1, 0), 0, 0, out).GetCode(), MORVANE_ERROR_IO_READ);
    for (const uint32_t request : {IOCTL_READ, IOCTL_READ_FIXED, IOCTL_READ_DMA}) {
        rig.sim->FailRequests(request, 0);
    }
    EXPECT_EQ(rig.Single(*rig.tor, 0, ReaderRig::Conf(1, 0), 0, 0, out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.Single(*rig.fifo, 0, ReaderRig::Conf(1, 0), 0, 0, out).GetCode(), VI_SUCCESS);
}

// Every register list a read sends before its transfer (the memory
// controllers' read pointers, the timebase's data-source words) must reach
// the module: one that failed leaves other data in the port, and the read
// fails although both transfers succeed.
TEST(QW1066TorReaderLists, AReadWhoseRegisterListFailedReportsIt)
{
    for (const char* model : {"FRT1066", "FRT9566"}) {
        SCOPED_TRACE(model);
        ReaderRig rig(model);
        ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
        std::vector<int16_t> out(64);
        const auto read = [&] { return rig.Single(*rig.tor, 0, ReaderRig::Conf(1, 0), 0, 0, out).GetCode(); };
        const uint32_t first = rig.sim->ListsSeen();
        ASSERT_EQ(read(), VI_SUCCESS);
        const uint32_t lists = rig.sim->ListsSeen() - first;
        ASSERT_GE(lists, 3u) << "the read pointers and a data source for each controller";
        for (uint32_t failing = 0; failing < lists; ++failing) {
            rig.sim->FailList(rig.sim->ListsSeen() + failing);
            EXPECT_EQ(read(), MORVANE_ERROR_IO_WRITE) << "list " << failing;
        }
        rig.sim->FailList(std::nullopt);
        EXPECT_EQ(read(), VI_SUCCESS);
    }
}

// A transfer that runs out of memory part way, while its two memory
// controllers are prepared, their words moved or their readouts ended,
// still ends the readout on both: left, a controller's D-port kept the
// read's setting, unflushed, for whatever the module did next. The QW1066
// mode is loaded, where the controllers read through their D-port.
TEST(QW1066TorReaderOutOfMemory, ATransferThatRunsOutOfMemoryEndsTheReadoutOnBothControllers)
{
    // The words are one set for the whole process: a board made from zero
    // words puts them back for the later tests.
    struct ZeroWordsAfterwards
    {
        ~ZeroWordsAfterwards() { const ReaderRig zero("FRT1066", TestTor866PortWords(0, 0, 0)); }
    } zeroWordsAfterwards;
    for (const char* model : {"FRT1066", "FRT9566"}) {
        SCOPED_TRACE(model);
        ReaderRig rig(model, TestTor866PortWords(0x1234, 0x1235, 0x1236));
        ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
        const LoadedSetup loaded(rig, TRcDescBoardA::AcqQW1066);
        ASSERT_LE(loaded.status.GetSeverity(), 1) << loaded.status.GetString();
        // The two controllers' D-Port Setting registers (one on a model
        // whose controls share a memory controller).
        std::set<uint32_t> ports;
        for (int32_t index : {0, 2}) {
            auto* control = dynamic_cast<TRcDigitizerCntrlLikeFRT1066*>(rig.board->GetDigCntrl(index));
            ASSERT_NE(control, nullptr);
            ASSERT_TRUE(control->GetTor()->GetUseDPort());
            ports.insert(static_cast<uint32_t>(control->GetTor()->Reg(TRcTOR866::DPortSetting).GetAddress()));
        }
        // The last word each of them was written with since the last take,
        // by register address.
        const auto lastWords = [&] {
            std::map<uint32_t, uint32_t> last;
            for (const TestGlt9066Module::Write& write : rig.sim->Writes()) {
                if (ports.contains(write.address)) {
                    last[write.address] = write.value;
                }
            }
            rig.sim->ClearRecords();
            return last;
        };
        std::vector<int16_t> out(64);
        const auto read = [&] { return rig.Single(*rig.tor, 0, ReaderRig::Conf(1, 0), 0, 0, out); };
        lastWords();
        ASSERT_EQ(read().GetCode(), VI_SUCCESS);
        const std::map<uint32_t, uint32_t> ended = lastWords();
        ASSERT_EQ(ended.size(), ports.size());
        for (const auto& [address, word] : ended) {
            ASSERT_EQ(word, 0x1236u) << "idle at the end";
        }
        const long failures = failing_allocations::EachAllocationFailing(
            [&] { read(); },
            [&](long number) {
                for (const auto& [address, word] : lastWords()) {
                    EXPECT_EQ(word, 0x1236u)
                        << "allocation " << number << ": the controller at 0x" << std::hex << address;
                }
            });
        EXPECT_GT(failures, 0);
    }
}

// A transfer that runs out of memory part way leaves the buffers with some
// of its words over those of the transfer before: a later read that the
// transfer before would have served transfers again instead.
TEST(QW1066TorReaderOutOfMemory, ATransferThatRunsOutOfMemoryServesNoLaterRead)
{
    ReaderRig rig("FRT1066");
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    const LoadedSetup loaded(rig, TRcDescBoardA::AcqQW1066);
    ASSERT_LE(loaded.status.GetSeverity(), 1) << loaded.status.GetString();
    const TRcChanConf conf = ReaderRig::Conf(1, 0);
    std::vector<int16_t> out(64);
    long cut = 0;
    for (long number = 1;; ++number) {
        rig.stateMachine.AcqStart();
        ASSERT_EQ(rig.Single(*rig.tor, 0, conf, 0, 0, out).GetCode(), VI_SUCCESS);
        rig.stateMachine.Read();
        const size_t whole = rig.Transfers();
        {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                rig.Single(*rig.tor, 1, conf, 1, 0, out);
            } catch (const std::bad_alloc&) {
            }
            if (!failing_allocations::failed) {
                break;
            }
        }
        // Only a transfer that reached the memories put words in the buffers.
        if (rig.Transfers() == whole) {
            continue;
        }
        ++cut;
        const size_t before = rig.Transfers();
        ASSERT_EQ(rig.Single(*rig.tor, 2, conf, 0, 0, out).GetCode(), VI_SUCCESS);
        EXPECT_GT(rig.Transfers(), before) << "allocation " << number;
    }
    EXPECT_GT(cut, 0);
}

TEST(QW1066TorReaderFrt9566, EachBufferCarriesFourChannelsInTurn)
{
    ReaderRig rig("FRT9566");
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    const int32_t channels[3] = {0, 1, 6};
    std::vector<int16_t> out(64);
    for (int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(channels[k]);
        // The start position does not apply on these boards.
        ASSERT_EQ(rig.Single(*rig.tor, channels[k], ReaderRig::Conf(1, 0), 0, 40, out).GetCode(), VI_SUCCESS);
        ExpectReference(out.data(), 64, Frt9566[k]);
        rig.stateMachine.Read();
    }
    EXPECT_EQ(rig.Transfers(), 2u);
}

// Two modules of one instrument share its read mark: a read of the master
// sets it before the slave's reader has transferred anything of this
// acquisition. Each module has a reader of its own; here both read one
// board.
TEST(QW1066ReadersOfTwoModules, EachModuleTransfersOnceAfterAStartThoughTheOtherSetTheMark)
{
    ReaderRig rig("FRT1066");
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    struct Case
    {
        const char* what;
        TRcBoardRead& master;
        std::unique_ptr<TRcBoardRead> slave;
    };
    Case cases[] = {
        {"memory controllers", *rig.tor,
         std::make_unique<FixedImage<TRcBoardReadQW1066Tor>>(rig.sim.get(), rig.board.get(),
                                                             &rig.board->GetTRcDesc(),
                                                             rig.board->GetDigCntrl(0), rig.list, rig.ini)},
        {"FIFOs", *rig.fifo,
         std::make_unique<FixedImage<TRcBoardReadQW1066Fifo>>(rig.sim.get(), rig.board.get(),
                                                              &rig.board->GetTRcDesc(),
                                                              rig.board->GetDigCntrl(0), rig.list, rig.ini)},
    };
    const TRcChanConf conf = ReaderRig::Conf(1, 0);
    std::vector<int16_t> out(64);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRcInstrStateMachine shared;
        // As the instrument reads: a read that went to a reader sets the
        // mark.
        const auto read = [&](TRcBoardRead& reader, int32_t channel) {
            TRcWformAddress address;
            const DDrStatus status =
                reader.ReadSingleSegment(*rig.setup, shared, rig.Channel(channel), conf, 0, ReadInt16, 0, 0,
                                         0, static_cast<int64_t>(out.size()), address, out.data(),
                                         static_cast<uint32_t>(out.size() * 2), nullptr, rig.timer);
            shared.Read();
            return status.GetCode();
        };

        shared.AcqStart();
        rig.sim->ClearRecords();
        ASSERT_EQ(read(*c.slave, 1), VI_SUCCESS);
        const size_t one = rig.Transfers();
        ASSERT_GT(one, 0u);
        shared.AcqStart();
        ASSERT_EQ(read(c.master, 0), VI_SUCCESS);
        ASSERT_EQ(rig.Transfers(), 2 * one);
        ASSERT_EQ(read(*c.slave, 0), VI_SUCCESS);
        EXPECT_EQ(rig.Transfers(), 3 * one) << "the slave's data of this acquisition";
        ASSERT_EQ(read(*c.slave, 2), VI_SUCCESS);
        EXPECT_EQ(rig.Transfers(), 3 * one) << "one transfer serves the slave's channels";
        ASSERT_EQ(read(c.master, 3), VI_SUCCESS);
        EXPECT_EQ(rig.Transfers(), 3 * one) << "and the master's";
    }
}

class QW1066FifoReader : public QW1066TorReader
{
};

TEST_F(QW1066FifoReader, BothFifosAreReadOnceAfterAStart)
{
    std::vector<int16_t> out(1000);
    ASSERT_EQ(rig.Single(*rig.fifo, 1, ReaderRig::Conf(1, 0), 3, 77, out).GetCode(), VI_SUCCESS);
    ExpectReference(out.data(), 1000, FifoPath0Channel1);
    const std::vector<TestGlt9066Module::Write> writes = rig.sim->Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].value, TRcBoardReadQW1066Fifo::FirstFifoBufferId);
    EXPECT_EQ(writes[1].value, TRcBoardReadQW1066Fifo::FirstFifoBufferId + 1);
    uint32_t words = 0;
    for (const TestGlt9066Module::Read& read : rig.sim->Reads()) {
        words += read.words;
    }
    EXPECT_EQ(words, 2u * TRcBoardReadQW1066Fifo::BufferWords);
    rig.stateMachine.Read();
    rig.sim->ClearRecords();
    std::vector<int16_t> pair(500);
    ASSERT_EQ(rig.Single(*rig.fifo, 2, ReaderRig::Conf(2, 5), 0, 0, pair).GetCode(), VI_SUCCESS);
    ExpectReference(pair.data(), 500, FifoPath5Channel2);
    std::vector<int16_t> four(777);
    ASSERT_EQ(rig.Single(*rig.fifo, 0, ReaderRig::Conf(4, 9), 0, 0, four).GetCode(), VI_SUCCESS);
    ExpectReference(four.data(), 777, FifoPath9);
    EXPECT_TRUE(rig.sim->Reads().empty());
    EXPECT_TRUE(rig.sim->Writes().empty());
}

// A transfer the device refused leaves the FIFOs' words out of the buffers,
// though the acquisition counts as read from then on: the next read, of the
// channel again as of another one, transfers again instead of answering what
// the failed read left in the buffers as success.
TEST(QW1066FifoReaderFailures, AFailedTransferServesNoLaterRead)
{
    const std::array<uint32_t, 3> requests{IOCTL_READ, IOCTL_READ_FIXED, IOCTL_READ_DMA};
    struct Case
    {
        const char* what;
        int32_t channel;
        TRcChanConf conf;
        int32_t samples;
        const Reference& reference;
    };
    const Case cases[] = {
        {"the same channel", 1, ReaderRig::Conf(1, 0), 1000, FifoPath0Channel1},
        {"another channel", 2, ReaderRig::Conf(2, 5), 500, FifoPath5Channel2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReaderRig rig("FRT1066");
        ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
        std::vector<int16_t> failed(16);
        for (const uint32_t request : requests) {
            rig.sim->FailRequests(request, MORVANE_ERROR_IO_READ);
        }
        ASSERT_EQ(rig.Single(*rig.fifo, 1, ReaderRig::Conf(1, 0), 0, 0, failed).GetCode(),
                  MORVANE_ERROR_IO_READ);
        for (const uint32_t request : requests) {
            rig.sim->FailRequests(request, 0);
        }
        rig.stateMachine.Read();
        rig.sim->ClearRecords();
        std::vector<int16_t> out(static_cast<size_t>(c.samples));
        ASSERT_EQ(rig.Single(*rig.fifo, c.channel, c.conf, 0, 0, out).GetCode(), VI_SUCCESS);
        ExpectReference(out.data(), c.samples, c.reference);
        EXPECT_FALSE(rig.sim->Reads().empty()) << "the FIFOs are transferred again";
    }
}

TEST_F(QW1066FifoReader, ASequenceOrAFillPastTheFifosIsRefusedBeforeAnyTransfer)
{
    std::vector<int16_t> out(16);
    EXPECT_EQ(rig.Multi(*rig.fifo, 0, ReaderRig::Conf(1, 0), 0, 1, out).GetCode(), MORVANE_ERROR_READMODE);
    std::vector<int16_t> tooMany(TRcBoardReadQW1066Fifo::BufferWords / 2 + 1);
    EXPECT_EQ(rig.Single(*rig.fifo, 0, ReaderRig::Conf(1, 0), 0, 0, tooMany).GetCode(),
              MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_TRUE(rig.sim->Reads().empty());
    EXPECT_TRUE(rig.sim->Writes().empty());
}

// Each FIFO transfer follows the word that selects its buffer: a word that
// did not reach the module leaves the other FIFO's words in the port, and
// the read fails although both transfers succeed.
TEST_F(QW1066FifoReader, AReadWhoseBufferSelectionFailedReportsIt)
{
    std::vector<int16_t> out(64);
    const auto read = [&] { return rig.Single(*rig.fifo, 0, ReaderRig::Conf(1, 0), 0, 0, out).GetCode(); };
    const uint32_t first = rig.sim->ListsSeen();
    ASSERT_EQ(read(), VI_SUCCESS);
    const uint32_t lists = rig.sim->ListsSeen() - first;
    ASSERT_GE(lists, 2u) << "a buffer selection for each FIFO";
    for (uint32_t failing = 0; failing < lists; ++failing) {
        rig.sim->FailList(rig.sim->ListsSeen() + failing);
        EXPECT_EQ(read(), MORVANE_ERROR_IO_WRITE) << "list " << failing;
    }
    rig.sim->FailList(std::nullopt);
    EXPECT_EQ(read(), VI_SUCCESS);
}

// The FPGA memories of an FRT3066, a model that has both of their modes
// (its two 10-bit channels land two bytes a sample, as the readers'
// callers size their arrays), are read through the digitizer controls the
// path selector loads with the channel: the setup's path is configured
// first.
class Glt9066Reader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
        TRcChannelSetup& channel = rig.setup->AddChannel(rig.Channel(0));
        rig.setup->Update();
        rig.board->GetLUVCntrl()->ConfigureForNewSetup(rig.setup->luv, *rig.setup->tb, channel,
                                                       rig.setup->conf);
        rig.sim->ClearRecords();
    }

    ReaderRig rig{"FRT3066"};

    uint32_t CommAddress(DDrFpgaFirmwareGltComm::Register reg) const
    {
        return static_cast<uint32_t>(rig.board->GetFirmwareCommP()->GetRegP(reg)->GetAddress());
    }
    uint32_t ProcAddress(DDrFpgaFirmwareGltProc::Register reg) const
    {
        return static_cast<uint32_t>(rig.board->GetFirmwareProcP()->GetRegP(reg)->GetAddress());
    }
    std::vector<uint32_t> WritesTo(uint32_t address) const
    {
        std::vector<uint32_t> values;
        for (const TestGlt9066Module::Write& write : rig.sim->Writes()) {
            if (write.address == address) {
                values.push_back(write.value);
            }
        }
        return values;
    }
};

// The sample pairs of the port's words from index `first` on, as the
// module's words land in 16-bit samples: the port in the low half, the
// index in the high one.
std::vector<int16_t> PortSamples(uint32_t port, uint32_t first, int32_t count)
{
    std::vector<int16_t> samples;
    for (uint32_t k = first; static_cast<int32_t>(samples.size()) < count; ++k) {
        const uint32_t word = TestGlt9066Module::MemoryWord(port, k);
        samples.push_back(static_cast<int16_t>(word & 0xFFFF));
        samples.push_back(static_cast<int16_t>(word >> 16));
    }
    samples.resize(static_cast<size_t>(count));
    return samples;
}

// A segment whose start position leaves 100 samples to the end of its image,
// read for 300: 100 from the start position, then 200 from the image's
// start, behind them, all within the 32 samples the instrument's read adds
// to an array (the 8 bytes before the aligned start aside).
TEST_F(Glt9066Reader, ADDr2SegmentWrappingItsImageIsReadInTwoParts)
{
    constexpr int32_t ImageSamples = ImageBytes / 2;
    constexpr int32_t Segment = 3;
    std::vector<int16_t> out(300 + 32 + 4);
    int8_t* first = nullptr;
    TRcWformAddress address;
    address.m_startIndex = ImageSamples - 100;
    const auto data = reinterpret_cast<uintptr_t>(out.data());
    auto* aligned = reinterpret_cast<int16_t*>((data + 7) & ~uintptr_t{7});
    ASSERT_EQ(rig.fpga
                  ->ReadDataStdDDr2(*rig.setup, rig.stateMachine, rig.Channel(1), ReaderRig::Conf(1, 0), 0,
                                    ReadInt16, 0, Segment, 0, 300, address, aligned, 664, &first, rig.timer)
                  .GetCode(),
              VI_SUCCESS);
    const int64_t base = int64_t{Segment} * ImageSamples;
    EXPECT_EQ(WritesTo(CommAddress(DDrFpgaFirmwareGltComm::IndAddr)),
              (std::vector<uint32_t>{static_cast<uint32_t>(2 * (base + address.m_startIndex)),
                                     static_cast<uint32_t>(2 * base)}));
    const std::vector<TestGlt9066Module::Read> reads = rig.sim->Reads();
    ASSERT_EQ(reads.size(), 2u);
    const uint32_t port = CommAddress(DDrFpgaFirmwareGltComm::IndAddr);
    EXPECT_EQ(reads[0].port, port);
    EXPECT_EQ(reads[1].port, port);
    ASSERT_EQ(first, reinterpret_cast<int8_t*>(aligned));
    const std::vector<int16_t> firstPart = PortSamples(port, 0, 100);
    const std::vector<int16_t> secondPart = PortSamples(port, reads[0].words, 200);
    EXPECT_EQ(std::vector<int16_t>(aligned, aligned + 100), firstPart);
    EXPECT_EQ(std::vector<int16_t>(aligned + 100, aligned + 300), secondPart);
}

TEST_F(Glt9066Reader, InternalMemoryAndSequencesReadTheirPortsAndModesDispatch)
{
    std::vector<int16_t> out(4096);
    int8_t* first = nullptr;
    TRcWformAddress address;
    ASSERT_EQ(rig.fpga
                  ->ReadDataInt(*rig.setup, rig.stateMachine, rig.Channel(1), ReaderRig::Conf(1, 0), 0,
                                ReadInt16, 0, 0, 0, 32, address, out.data(), 128, &first, rig.timer)
                  .GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(WritesTo(ProcAddress(DDrFpgaFirmwareGltProc::IndBufId)),
              (std::vector<uint32_t>{TRcBoardReadGLT9066::FirstChannelBufferId + 1}));
    ASSERT_FALSE(rig.sim->Reads().empty());
    EXPECT_EQ(rig.sim->Reads().back().port, ProcAddress(DDrFpgaFirmwareGltProc::Data));
    rig.sim->ClearRecords();
    TRcSqnceAddress sequence;
    ASSERT_EQ(rig.fpga
                  ->ReadDataSeqDDr2(*rig.setup, rig.stateMachine, rig.Channel(0), ReaderRig::Conf(1, 0), 1,
                                    ReadInt16, 0, 0, 2, sequence, out.data(), 128, &first, rig.timer)
                  .GetCode(),
              VI_SUCCESS);
    ASSERT_EQ(rig.sim->Reads().size(), 1u);
    EXPECT_EQ(rig.sim->Reads()[0],
              (TestGlt9066Module::Read{CommAddress(DDrFpgaFirmwareGltComm::IndAddr), 2 * ImageBytes / 4}));
    EXPECT_EQ(rig.fpga
                  ->ReadDataSeqDDr2(*rig.setup, rig.stateMachine, rig.Channel(0), ReaderRig::Conf(1, 0), 1,
                                    ReadInt16, 0, 0, 2, sequence, nullptr, 0, &first, rig.timer)
                  .GetCode(),
              VI_SUCCESS)
        << "no array, nothing read";
    EXPECT_EQ(rig.fpga
                  ->ReadDataStdDDr2(*rig.setup, rig.stateMachine, rig.Channel(0), ReaderRig::Conf(1, 0), 0,
                                    ReadInt8, 0, 0, 0, 4, address, out.data(), 128, &first, rig.timer)
                  .GetCode(),
              MORVANE_ERROR_DATATYPE);
    // The loaded mode of a new setup is neither of the FPGA memories'.
    EXPECT_EQ(rig.Single(*rig.fpga, 0, ReaderRig::Conf(1, 0), 0, 0, out).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(rig.Multi(*rig.fpga, 0, ReaderRig::Conf(1, 0), 0, 1, out).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
}

// Every register list of an FPGA memory read (the buffer selection, the
// DDR2 bank's opening, the second part's address, the bank's release) must
// reach the module: one that failed fails the read. A DDR2 read gives the
// bank back when it is done.
TEST_F(Glt9066Reader, AReadWhoseRegisterListFailedReportsIt)
{
    std::vector<int16_t> out(4096);
    auto* aligned = reinterpret_cast<int16_t*>((reinterpret_cast<uintptr_t>(out.data()) + 7) & ~uintptr_t{7});
    TRcWformAddress address;
    address.m_startIndex = ImageBytes / 2 - 100;
    TRcSqnceAddress sequence;
    int8_t* first = nullptr;
    const std::function<DDrStatus()> reads[] = {
        [&] {
            return rig.fpga->ReadDataStdDDr2(*rig.setup, rig.stateMachine, rig.Channel(1),
                                             ReaderRig::Conf(1, 0), 0, ReadInt16, 0, 3, 0, 300, address,
                                             aligned, 600, &first, rig.timer);
        },
        [&] {
            return rig.fpga->ReadDataInt(*rig.setup, rig.stateMachine, rig.Channel(1), ReaderRig::Conf(1, 0),
                                         0, ReadInt16, 0, 0, 0, 32, address, aligned, 128, &first, rig.timer);
        },
        [&] {
            return rig.fpga->ReadDataSeqDDr2(*rig.setup, rig.stateMachine, rig.Channel(1),
                                             ReaderRig::Conf(1, 0), 1, ReadInt16, 0, 0, 2, sequence,
                                             out.data(), 8192, &first, rig.timer);
        },
    };
    const uint32_t bankB = CommAddress(DDrFpgaFirmwareGltComm::DDrCtrlB);
    for (size_t k = 0; k < std::size(reads); ++k) {
        SCOPED_TRACE(k);
        rig.sim->ClearRecords();
        const uint32_t before = rig.sim->ListsSeen();
        first = nullptr;
        ASSERT_EQ(reads[k]().GetCode(), VI_SUCCESS);
        EXPECT_EQ(first, reinterpret_cast<int8_t*>(k == 2 ? out.data() : aligned)) << "the data begin there";
        const uint32_t lists = rig.sim->ListsSeen() - before;
        ASSERT_GE(lists, 1u);
        if (k != 1) {
            const std::vector<uint32_t> bank = WritesTo(bankB);
            ASSERT_EQ(bank.size(), 2u) << "the bank is opened for the read and released after it";
            EXPECT_NE(bank[0], bank[1]);
        }
        for (uint32_t failing = 0; failing < lists; ++failing) {
            rig.sim->FailList(rig.sim->ListsSeen() + failing);
            EXPECT_EQ(reads[k]().GetCode(), MORVANE_ERROR_IO_WRITE) << "list " << failing;
        }
        rig.sim->FailList(std::nullopt);
    }
}

// An allocation that finds no memory part-way through a DDR2 read (of a
// segment that wraps its image, read in two parts, or of a sequence) gives
// the bank back once it was opened: held, it would keep the local bus from
// the memory's controller.
TEST_F(Glt9066Reader, ADDr2ReadThatRunsOutOfMemoryGivesTheBankBack)
{
    // Loaded, the memory controllers of a sequence read through their D-port.
    const LoadedSetup loaded(rig, TRcDescBoardA::AcqFpgaDDr2);
    ASSERT_LE(loaded.status.GetSeverity(), 1) << loaded.status.GetString();
    std::vector<int16_t> out(4096);
    auto* aligned = reinterpret_cast<int16_t*>((reinterpret_cast<uintptr_t>(out.data()) + 7) & ~uintptr_t{7});
    TRcWformAddress address;
    address.m_startIndex = ImageBytes / 2 - 100;
    TRcSqnceAddress sequence;
    int8_t* first = nullptr;
    struct Case
    {
        const char* name;
        std::function<DDrStatus()> read;
    };
    const Case cases[] = {
        {"a segment in two parts",
         [&] {
             return rig.fpga->ReadDataStdDDr2(*rig.setup, rig.stateMachine, rig.Channel(1),
                                              ReaderRig::Conf(1, 0), 0, ReadInt16, 0, 3, 0, 300, address,
                                              aligned, 600, &first, rig.timer);
         }},
        {"a sequence",
         [&] {
             return rig.fpga->ReadDataSeqDDr2(*rig.setup, rig.stateMachine, rig.Channel(1),
                                              ReaderRig::Conf(1, 0), 1, ReadInt16, 0, 0, 2, sequence,
                                              out.data(), 8192, &first, rig.timer);
         }},
    };
    const uint32_t bankB = CommAddress(DDrFpgaFirmwareGltComm::DDrCtrlB);
    // Each allocation of a call made to fail in turn: the bank's writes of
    // each run.
    const auto sweep = [&](const std::function<void()>& call) {
        std::vector<std::vector<uint32_t>> runs;
        for (bool reached = true; reached;) {
            rig.sim->ClearRecords();
            {
                const failing_allocations::FailingAllocations failing(static_cast<long>(runs.size()) + 1,
                                                                      true);
                try {
                    call();
                } catch (const std::bad_alloc&) {
                }
                reached = failing_allocations::failed;
            }
            if (reached) {
                runs.push_back(WritesTo(bankB));
            }
        }
        return runs;
    };
    // The release's own allocations, a read's last ones, leave nothing to
    // give the bank back with.
    const size_t releaseAllocations = sweep([&] { rig.board->FpgaDDr2CloseRead(rig.Channel(1)); }).size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.sim->ClearRecords();
        ASSERT_EQ(c.read().GetCode(), VI_SUCCESS);
        const std::vector<uint32_t> whole = WritesTo(bankB);
        ASSERT_EQ(whole.size(), 2u);
        const std::vector<std::vector<uint32_t>> runs = sweep([&] { c.read(); });
        ASSERT_GT(runs.size(), releaseAllocations);
        for (size_t run = 0; run < runs.size() - releaseAllocations; ++run) {
            const std::vector<uint32_t>& bank = runs[run];
            if (!bank.empty() && bank.front() == whole.front()) {
                EXPECT_EQ(bank.back(), whole.back()) << "allocation " << run + 1;
            }
        }
    }
}

// The internal memory holds one segment only: a sequence read of a setup
// loaded in that mode is refused before anything is read.
TEST(Glt9066ReaderInternalMemory, ASequenceIsRefused)
{
    ReaderRig rig("FRT3066");
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_EQ(rig.setupList.SetAttrLong(0, "mode", TRcDescBoardA::AcqFpgaInternal, false).GetCode(), 0);
    rig.setup->Update();
    rig.setup->SaveSetup();
    ASSERT_EQ(rig.setup->GetAcqSetup().GetAcqMode(UTlVar::Status::Saved), TRcDescBoardA::AcqFpgaInternal);
    rig.sim->ClearRecords();
    std::vector<int16_t> out(64);
    EXPECT_EQ(rig.Multi(*rig.fpga, 0, ReaderRig::Conf(1, 0), 0, 1, out).GetCode(), MORVANE_ERROR_READMODE);
    EXPECT_TRUE(rig.sim->Reads().empty());
    EXPECT_TRUE(rig.sim->Writes().empty());
}

} // namespace qw1066reader_test
