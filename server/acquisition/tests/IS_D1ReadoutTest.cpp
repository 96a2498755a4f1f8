#include "DriverInstrumentFixture.h"
#include "BufferKeepingDigitizer.h"
#include "IS_D1Readout.h"
#include "IS_IdentityBase.h"
#include "IS_IdentityMv.h"
#include "IS_InstrumentSettingsMvD1.h"
#include "IS_MemoryManager.h"
#include "InstrumentMemory.h"
#include "IS_StateMachineMvD1Live.h"
#include "IS_Status.h"
#include "IS_Waveform.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MVP_LittleEndian.h"
#include "MvDriverDouble.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "ScriptedInstrument.h"

#include <gtest/gtest.h>

#include <QThread>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr ViStatus FailedRead = static_cast<ViStatus>(0xBFFA4E05u);

using ReadData = decltype(MorvnD1_readData);

void ReplaceReadData(std::function<ReadData> answer)
{
    MvDriverDouble::Replace<ReadData>("MorvnD1_readData", 0, std::move(answer));
}

ViStatus ReadNothing(ViSession, ViInt32, MvReadParameters*, ViAddr, MvDataDescriptor* descriptor, ViAddr)
{
    descriptor->nbrReturnedSamples = 100;
    return 0;
}

// The instrument answers more segments, or longer segments, than the
// simulation allows; a count of 0 leaves that attribute to the simulation.
void AnswerMemory(int32_t segments, int32_t samples = 0)
{
    using GetLong = decltype(Morvn_getAttributeLong);
    MvDriverDouble::Replace<GetLong>(
        "Morvn_getAttributeLong", 0,
        [segments, samples](ViSession handle, ViInt32 channel, ViConstString name, ViInt32* value) {
            if (std::string_view(name) == "segments" && segments != 0) {
                *value = segments;
                return ViStatus{0};
            }
            if (std::string_view(name) == "samples" && samples != 0) {
                *value = samples;
                return ViStatus{0};
            }
            return MvDriverDouble::Driver<GetLong>("Morvn_getAttributeLong")(handle, channel, name, value);
        });
}

} // namespace

// A simulated KX823 with its live machine and a read-out of either variant
// over the driver double.
class IS_D1ReadoutTest : public DriverInstrumentFixture
{
protected:
    void SetUp() override
    {
        DriverInstrumentFixture::SetUp();
        MvDriverDouble::Reset();
        kx823 = Open("KX823");
        ASSERT_NE(nullptr, kx823);
        machine = std::make_unique<IS_StateMachineMvD1Live>(*kx823);
        flags.assign(4, 0);
    }

    void TearDown() override
    {
        // The read-out lends the auto-storing digitizer.
        readout.reset();
        autoStoring.reset();
        machine.reset();
        if (kx823 != nullptr) {
            InstrumentMemory::Release(kx823->Identity().SerialNumber(), 4);
        }
        MvDriverDouble::Reset();
        DriverInstrumentFixture::TearDown();
    }

    void MakeReadout(IS_D1Readout::Variant variant)
    {
        readout = std::make_unique<IS_D1Readout>(
            variant, IS_D1Readout::Machine{*machine, *kx823, kx823->Handle(), flags, 8}, 4);
    }

    // A live read-out of a digitizer over the KX823's handle that keeps its
    // buffer blocks, of 100 samples and 2 segments, auto-store on.
    void MakeAutoStoringReadout()
    {
        const uint32_t handle = kx823->Handle();
        autoStoring = std::make_unique<BufferKeepingDigitizer>(
            std::make_unique<IS_IdentityMv>(handle, 1), nullptr,
            [handle] { return std::make_unique<IS_InstrumentSettingsMvD1>(handle); });
        ASSERT_TRUE(autoStoring->ConfigureFromText(QStringLiteral("[samples=100][segments=2]"))
                        .startsWith(QStringLiteral("[info=")));
        autoStoring->SetAttributeValueText(QStringLiteral("rnAutoStoreEnable"), QStringLiteral("on"));
        readout = std::make_unique<IS_D1Readout>(
            IS_D1Readout::Variant::Live, IS_D1Readout::Machine{*machine, *autoStoring, handle, flags, 8}, 4);
    }

    void Configure(int32_t samples, int32_t segments)
    {
        const QString text = QStringLiteral("[samples=%1][segments=%2]").arg(samples).arg(segments);
        const QString reply = kx823->ConfigureFromText(text);
        ASSERT_TRUE(reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
        ASSERT_EQ(segments, kx823->AttributeLong("segments", 0)) << reply.toStdString();
    }

    void Acquire()
    {
        ASSERT_EQ(0, MorvnD1_acquire(kx823->Handle()));
        ASSERT_EQ(0, MorvnD1_waitForEndOfAcquisition(kx823->Handle(), 2000));
        kx823->CountAcquisition();
    }

    std::shared_ptr<IS_WaveformProducerConsumerBase> Pool() const
    {
        return IS_MemoryManager::instance()->FindPool(QString::number(kx823->Identity().SerialNumber()));
    }

    std::shared_ptr<IS_Waveform> Waveform(int32_t channel) const
    {
        return IS_MemoryManager::instance()->FindWaveform(
            QStringLiteral("CHS::%1::ch%2").arg(kx823->Identity().SerialNumber()).arg(channel));
    }

    ScriptedInstrument* kx823 = nullptr;
    std::unique_ptr<IS_StateMachineMvD1Live> machine;
    std::vector<uint8_t> flags;
    std::unique_ptr<BufferKeepingDigitizer> autoStoring;
    std::unique_ptr<IS_D1Readout> readout;
};

TEST_F(IS_D1ReadoutTest, TwoHundredSegmentsReadOneByOneAndMoreInOneCall)
{
    MakeReadout(IS_D1Readout::Variant::Live);
    Configure(100, 200);
    struct Case
    {
        int32_t segments;
        int32_t readMode;
        int32_t callsPerChannel;
    };
    // The last case reads one by one again after a preparation that took
    // the instrument's own pad.
    for (const Case& c : {Case{200, 0, 200}, Case{201, 1, 1}, Case{200, 0, 200}}) {
        SCOPED_TRACE(c.segments);
        MvDriverDouble::Reset();
        AnswerMemory(c.segments);
        ASSERT_EQ(0, readout->Prepare());
        EXPECT_EQ(c.readMode, readout->ReadMode());
        if (c.readMode == 0) {
            EXPECT_EQ(IS_D1Readout::LivePad, readout->SegmentPad());
        }
        EXPECT_EQ(100 + readout->SegmentPad(), readout->SegmentLength());
        const IS_D1ReadoutDescriptor& descriptor = readout->Descriptor(1);
        EXPECT_EQ(c.segments, descriptor.nbrSegments);
        EXPECT_EQ(c.readMode, descriptor.readParameters.readMode);
        EXPECT_EQ(c.readMode == 0 ? 1 : c.segments, descriptor.readParameters.nbrSegments);
        EXPECT_EQ(c.segments * 16, descriptor.readParameters.segDescArraySize);
        EXPECT_EQ(readout->TotalSamples(c.segments, 100, readout->SegmentPad()) * readout->SampleSize(),
                  descriptor.readParameters.dataArraySize);
        Acquire();
        ReplaceReadData(ReadNothing);
        bool blockTaken = false;
        ASSERT_EQ(0, readout->ReadBlock(blockTaken, false));
        EXPECT_TRUE(blockTaken);
        int32_t active = 0;
        for (const uint8_t flag : flags) {
            active += flag;
        }
        EXPECT_LT(0, active);
        EXPECT_EQ(active * c.callsPerChannel, MvDriverDouble::Calls("MorvnD1_readData"));
        EXPECT_TRUE(Pool()->IsCurrentBlockFilled());
    }
}

TEST_F(IS_D1ReadoutTest, AReadFillsTheBlockAndTheWaveformFromTheDriversDescriptor)
{
    MakeReadout(IS_D1Readout::Variant::Live);
    Configure(100, 2);
    ASSERT_EQ(0, readout->Prepare());
    Acquire();
    bool blockTaken = false;
    ASSERT_EQ(0, readout->ReadBlock(blockTaken, false));
    const auto waveform = Waveform(1);
    EXPECT_EQ(100, waveform->DataDescriptor().nbrReturnedSamples);
    EXPECT_LT(0.0, waveform->DataDescriptor().sampInterval);
    const int32_t block = Pool()->AcquireForRead(false);
    ASSERT_EQ(readout->CurrentBlock(), block);
    const auto metadata = IS_InstrumentBase::TraceMetaData::FromImage([&] {
        IS_InstrumentBase::TraceMetaData::Image image = {};
        std::copy_n(waveform->SlotDescriptor(block), image.size(), image.begin());
        return image;
    }());
    EXPECT_EQ(kx823->AcquisitionCount(), metadata.acquisitionNumber);
    EXPECT_EQ(2, metadata.nbrSegments);
    EXPECT_EQ(100, metadata.nbrSamples);
    EXPECT_EQ(readout->Descriptor(1).attenuationFactor, metadata.attenuation);
    Pool()->ReleaseRead(block, false);
}

// Each segment's call gets a buffer that starts at the segment: it may
// only write the bytes from there to the end of the channel's data.
TEST_F(IS_D1ReadoutTest, EachSegmentDeclaresTheBytesLeftFromItsStart)
{
    MakeReadout(IS_D1Readout::Variant::Live);
    Configure(100, 5);
    ASSERT_EQ(0, readout->Prepare());
    Acquire();
    const int64_t total = readout->Descriptor(1).readParameters.dataArraySize;
    const int64_t segmentBytes = int64_t{readout->SegmentLength()} * readout->SampleSize();
    std::vector<std::pair<int32_t, int64_t>> declared;
    MvDriverDouble::Reset();
    ReplaceReadData(
        [&](ViSession, ViInt32 channel, MvReadParameters* parameters, ViAddr, MvDataDescriptor*, ViAddr) {
            if (channel == 1) {
                declared.emplace_back(parameters->firstSegment, parameters->dataArraySize);
            }
            return ViStatus{0};
        });
    bool blockTaken = false;
    ASSERT_EQ(0, readout->ReadBlock(blockTaken, false));
    ASSERT_EQ(5u, declared.size());
    for (const auto& [segment, bytes] : declared) {
        EXPECT_EQ(total - segment * segmentBytes, bytes) << segment;
    }
}

// Past 2 GB a channel's data no longer fit the 32-bit size of one request:
// the first segment is told the largest size, and every later one the
// bytes from its own start still, not what the cut size leaves of them. The
// arrays are laid out, never written: the driver double reads nothing.
TEST_F(IS_D1ReadoutTest, SegmentsPastTwoGigabytesDeclareTheBytesLeftFromTheirStart)
{
    MakeReadout(IS_D1Readout::Variant::Live);
    Configure(100, 2);
    struct Case
    {
        int32_t segments;
        int32_t samples;
    };
    // Just over 2 GB in two segments; three segments of a gigabyte each.
    for (const Case& c : {Case{2, 1073741800}, Case{3, 1 << 30}}) {
        SCOPED_TRACE(testing::Message() << c.segments << " x " << c.samples);
        MvDriverDouble::Reset();
        AnswerMemory(c.segments, c.samples);
        ASSERT_EQ(0, readout->Prepare());
        ASSERT_EQ(0, readout->ReadMode());
        const int64_t segmentBytes = int64_t{readout->SegmentLength()} * readout->SampleSize();
        const int64_t total = c.segments * segmentBytes;
        ASSERT_LT(int64_t{std::numeric_limits<int32_t>::max()}, total);
        EXPECT_EQ(std::numeric_limits<int32_t>::max(), readout->Descriptor(1).readParameters.dataArraySize);
        std::vector<std::pair<int32_t, int64_t>> declared;
        ReplaceReadData(
            [&](ViSession, ViInt32 channel, MvReadParameters* parameters, ViAddr, MvDataDescriptor*, ViAddr) {
                if (channel == 1) {
                    declared.emplace_back(parameters->firstSegment, parameters->dataArraySize);
                }
                return ViStatus{0};
            });
        Acquire();
        bool blockTaken = false;
        ASSERT_EQ(0, readout->ReadBlock(blockTaken, false));
        ASSERT_EQ(static_cast<size_t>(c.segments), declared.size());
        for (const auto& [segment, bytes] : declared) {
            EXPECT_EQ(std::min<int64_t>(total - segment * segmentBytes, std::numeric_limits<int32_t>::max()),
                      bytes)
                << segment;
        }
        readout.reset();
        InstrumentMemory::Release(kx823->Identity().SerialNumber(), 4);
        MakeReadout(IS_D1Readout::Variant::Live);
    }
}

// A failed segment anywhere fails the block, and a block not read whole
// goes back to the pool instead of reaching the clients.
TEST_F(IS_D1ReadoutTest, TheFirstFailedSegmentFailsTheBlockAndTheBlockIsGivenBack)
{
    MakeReadout(IS_D1Readout::Variant::Live);
    Configure(100, 4);
    ASSERT_EQ(0, readout->Prepare());
    for (const int32_t failing : {1, 2, 4}) {
        SCOPED_TRACE(failing);
        Acquire();
        MvDriverDouble::Reset();
        MvDriverDouble::ReplaceStatus("MorvnD1_readData", failing, FailedRead);
        bool blockTaken = false;
        EXPECT_EQ(FailedRead, readout->ReadBlock(blockTaken, false));
        EXPECT_FALSE(Pool()->IsCurrentBlockFilled());
        for (int32_t block = 0; block < Pool()->BlockCount(); ++block) {
            EXPECT_EQ(IS_WaveformProducerConsumerBase::Free, Pool()->StateOf(block));
        }
        EXPECT_GT(0, Pool()->AcquireForRead(false));
    }
}

// A segment read with a warning does not hide a later segment's error: the
// error is the block's status, whichever came first (a lost instrument
// must reach the machine as such).
TEST_F(IS_D1ReadoutTest, AnErrorOfAnySegmentOutranksAWarningOfAnother)
{
    MakeReadout(IS_D1Readout::Variant::Live);
    Configure(100, 4);
    ASSERT_EQ(0, readout->Prepare());
    struct Case
    {
        int32_t warningCall;
        int32_t errorCall;
        ViStatus error;
    };
    const Case cases[] = {
        {1, 3, MORVANE_ERROR_IO_READ},
        {3, 4, FailedRead},
        {2, 1, MORVANE_ERROR_IO_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.warningCall << " " << c.errorCall);
        Acquire();
        MvDriverDouble::Reset();
        MvDriverDouble::ReplaceStatus("MorvnD1_readData", c.warningCall,
                                      MORVANE_WARN_READPARA_NBRSAMP_ADAPTED);
        MvDriverDouble::ReplaceStatus("MorvnD1_readData", c.errorCall, c.error);
        bool blockTaken = false;
        EXPECT_EQ(c.error, readout->ReadBlock(blockTaken, false));
        EXPECT_EQ(4, MvDriverDouble::Calls("MorvnD1_readData"));
        EXPECT_FALSE(Pool()->IsCurrentBlockFilled());
    }
}

TEST_F(IS_D1ReadoutTest, TheFirstValidSampleMovesTheSegmentsDataAddressWithinTheSlotOnly)
{
    MakeReadout(IS_D1Readout::Variant::Live);
    Configure(100, 3);
    ASSERT_EQ(0, readout->Prepare());
    Acquire();
    struct Case
    {
        int32_t indexFirstPoint;
        bool moves;
    };
    const auto waveform = Waveform(1);
    for (const Case& c : {Case{0, true}, Case{7, true}, Case{-1, false}, Case{1 << 30, false}}) {
        SCOPED_TRACE(c.indexFirstPoint);
        MvDriverDouble::Reset();
        ReplaceReadData(
            [&](ViSession, ViInt32, MvReadParameters*, ViAddr, MvDataDescriptor* descriptor, ViAddr) {
                descriptor->indexFirstPoint = c.indexFirstPoint;
                descriptor->nbrReturnedSamples = 100;
                return ViStatus{0};
            });
        bool blockTaken = false;
        ASSERT_EQ(0, readout->ReadBlock(blockTaken, false));
        const int32_t block = readout->CurrentBlock();
        waveform->Allocate(readout->SegmentLength(), readout->SampleSize(), 3, 16, block);
        const uint8_t* const start = waveform->Data(2, block);
        waveform->DataDescriptor().indexFirstPoint = c.indexFirstPoint;
        EXPECT_EQ(c.moves, waveform->AdvanceDataOffset(2, block, readout->SampleSize()));
        EXPECT_EQ(c.moves ? start + c.indexFirstPoint * readout->SampleSize() : start,
                  waveform->Data(2, block));
    }
}

TEST_F(IS_D1ReadoutTest, AForcedTriggerClearsTheSegmentDescriptors)
{
    MakeReadout(IS_D1Readout::Variant::Live);
    Configure(100, 3);
    ASSERT_EQ(0, readout->Prepare());
    ReplaceReadData([](ViSession, ViInt32, MvReadParameters*, ViAddr, MvDataDescriptor*, ViAddr header) {
        std::fill_n(static_cast<uint8_t*>(header), 16, uint8_t{0x5A});
        return ViStatus{0};
    });
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced);
        Acquire();
        bool blockTaken = false;
        ASSERT_EQ(0, readout->ReadBlock(blockTaken, forced));
        const uint8_t* const header = Waveform(1)->SegmentHeader(1, readout->CurrentBlock());
        EXPECT_EQ(forced ? 0 : 0x5A, header[15]);
    }
}

// The single-shot read keeps its block for the saving steps, also after a
// failed read; the live read publishes it.
TEST_F(IS_D1ReadoutTest, TheSingleShotReadKeepsItsBlock)
{
    MakeReadout(IS_D1Readout::Variant::SingleShot);
    Configure(100, 3);
    flags = {1, 0, 1, 0};
    ASSERT_EQ(0, readout->Prepare(1000));
    EXPECT_EQ(1100, readout->SegmentLength());
    EXPECT_EQ(nullptr, Waveform(2));
    Acquire();
    bool blockTaken = false;
    ASSERT_EQ(0, readout->ReadBlock(blockTaken, false));
    EXPECT_FALSE(Pool()->IsCurrentBlockFilled());
    EXPECT_FALSE(Pool()->AllBlocksFree());
    Pool()->Publish(readout->CurrentBlock());
    MvDriverDouble::ReplaceStatus("MorvnD1_readData", 0, FailedRead);
    EXPECT_EQ(FailedRead, readout->ReadBlock(blockTaken, false));
    EXPECT_EQ(IS_WaveformProducerConsumerBase::InUse, Pool()->StateOf(readout->CurrentBlock()));
}

// A live read adds every block to the channel's persistence matrix while
// persistence is on; a single shot leaves the matrix alone.
TEST_F(IS_D1ReadoutTest, OnlyTheLiveReadFeedsThePersistenceMatrix)
{
    struct Case
    {
        IS_D1Readout::Variant variant;
        bool counts;
    };
    for (const Case& c :
         {Case{IS_D1Readout::Variant::Live, true}, Case{IS_D1Readout::Variant::SingleShot, false}}) {
        SCOPED_TRACE(c.counts);
        flags = {1, 0, 0, 0};
        MakeReadout(c.variant);
        Configure(100, 2);
        ASSERT_EQ(0, readout->Prepare(32));
        const auto waveform = Waveform(1);
        ASSERT_NE(nullptr, waveform);
        // One column for the whole trace, rows over +-1000 V: every sample
        // falls into the matrix.
        std::array<uint8_t, 48> part = {};
        MVP_LittleEndian::PutDouble(part.data(), -1.0);
        MVP_LittleEndian::PutDouble(part.data() + 8, 2.0);
        MVP_LittleEndian::PutDouble(part.data() + 16, 1000.0);
        MVP_LittleEndian::PutDouble(part.data() + 24, -2000.0 / 64);
        MVP_LittleEndian::PutInt32(part.data() + 32, 0);
        MVP_LittleEndian::PutInt32(part.data() + 40, 1);
        MVP_LittleEndian::PutInt32(part.data() + 44, 64);
        // The scripted instrument gives no channel metadata: the slots get
        // the sample size a real instrument's metadata holds.
        for (int32_t slot = 0; slot < Pool()->BlockCount(); ++slot) {
            MVP_LittleEndian::PutInt32(waveform->SlotDescriptor(slot) + 16, readout->SampleSize());
        }
        waveform->SetPersistenceParameters(part.data());
        waveform->ResetPersistence(false);
        ASSERT_EQ(64, waveform->MatrixLength());
        Acquire();
        bool blockTaken = false;
        ASSERT_EQ(0, readout->ReadBlock(blockTaken, false));
        ASSERT_TRUE(blockTaken);
        int64_t counted = 0;
        for (int64_t cell = 0; cell < waveform->MatrixLength(); ++cell) {
            counted += waveform->Matrix()[cell];
        }
        EXPECT_EQ(c.counts ? 2 * 100 : 0, counted);
        if (!c.counts) {
            Pool()->Publish(readout->CurrentBlock());
        }
        waveform->StopPersistence();
        readout.reset();
        InstrumentMemory::Release(kx823->Identity().SerialNumber(), 4);
    }
}

// An auto-store run that stores no acquisition (a count below one) leaves
// the digitizer without buffer blocks: the pool it prepares still hands out
// its one block, and every channel's array must hold it, or each read of
// the run fails and the run ends. The same count prepared again keeps the
// pool.
TEST_F(IS_D1ReadoutTest, EveryArrayHoldsTheBlocksOfTheAutoStorePool)
{
    ASSERT_NO_FATAL_FAILURE(MakeAutoStoringReadout());
    struct Case
    {
        int32_t count;
        int32_t blocks;
    };
    for (const Case& c : {Case{0, 1}, Case{-2, 1}, Case{3, 3}, Case{0, 1}}) {
        SCOPED_TRACE(c.count);
        autoStoring->SetChannelAttributeLong(Z_String("nbBufferBlocks"), c.count, 0);
        ASSERT_EQ(0, readout->Prepare());
        const auto pool = Pool();
        ASSERT_NE(nullptr, pool);
        EXPECT_EQ(c.blocks, pool->BlockCount());
        ASSERT_EQ(0, readout->Prepare());
        EXPECT_EQ(pool, Pool());
        for (int32_t channel = 1; channel <= 4; ++channel) {
            if (flags[static_cast<size_t>(channel - 1)] != 0) {
                EXPECT_EQ(c.blocks, Waveform(channel)->SlotCount()) << channel;
            }
        }
        Acquire();
        bool blockTaken = false;
        ASSERT_EQ(0, readout->ReadBlock(blockTaken, false));
        EXPECT_TRUE(blockTaken);
        EXPECT_TRUE(pool->IsCurrentBlockFilled());
    }
}

// A preparation that finds no memory for a channel's array gives back the
// memory of the channel arrays: it unregisters them, and blocks the
// read-out still held would stay taken for nothing until a later
// preparation succeeded, which needs that memory for its own arrays.
TEST_F(IS_D1ReadoutTest, APreparationWithoutMemoryGivesTheArraysMemoryBack)
{
    ASSERT_NO_FATAL_FAILURE(MakeAutoStoringReadout());
    autoStoring->SetChannelAttributeLong(Z_String("nbBufferBlocks"), 4, 0);
    const IS_MemoryAllocator& allocator = IS_MemoryManager::instance()->Allocator();
    const uint64_t before = allocator.AllocatedBytes();
    ASSERT_EQ(0, readout->Prepare());
    ASSERT_LT(before, allocator.AllocatedBytes());

    // Four blocks of 2^62 samples and more: no memory for channel 1.
    using GetLong = decltype(Morvn_getAttributeLong);
    MvDriverDouble::Replace<GetLong>(
        "Morvn_getAttributeLong", 0,
        [](ViSession session, ViInt32 channel, ViConstString name, ViInt32* value) {
            if (std::string_view(name) == "segments" || std::string_view(name) == "samples") {
                *value = std::numeric_limits<ViInt32>::max();
                return ViStatus{0};
            }
            return MvDriverDouble::Driver<GetLong>("Morvn_getAttributeLong")(session, channel, name, value);
        });
    EXPECT_EQ(static_cast<int32_t>(IS_Status::InstantiationFailed), readout->Prepare());
    EXPECT_FALSE(readout->IsPrepared());
    EXPECT_EQ(nullptr, Waveform(1));
    EXPECT_EQ(before, allocator.AllocatedBytes());
}
