#include "DescriptorTemplate.h"
#include "FailingAllocations.h"
#include "IS_DataArray.h"
#include "IS_MemoryManager.h"
#include "IS_Waveform.h"
#include "IS_WaveformProducerConsumerStd.h"
#include "IS_WaveformProducerMasterConsumer.h"
#include "MVP_LittleEndian.h"
#include "ServerFixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

// Every test names its arrays and pools afresh: the manager lives for the
// whole process.
class IS_MemoryManagerTest : public ServerFixture
{
protected:
    static QString Unique(const char* what)
    {
        static std::atomic<int> counter = 0;
        return QStringLiteral("%1::%2").arg(QString::fromLatin1(what)).arg(++counter);
    }

    // Samples × segments two-byte samples, 16-byte headers, 3 slots.
    static std::shared_ptr<IS_Waveform> Waveform(const QString& name, int32_t segments, int32_t samples,
                                                 int32_t flag = 0)
    {
        const auto image = DescriptorTemplate(2, segments, samples);
        return IS_MemoryManager::instance()->WaveformArray(name, static_cast<uint64_t>(samples) * segments,
                                                           segments, 2, 16, image.data(), 12, 3, flag);
    }

    IS_MemoryManager& m_manager = *IS_MemoryManager::instance();
};

TEST_F(IS_MemoryManagerTest, TheSameLayoutReusesTheArrayAndRewritesItsDescriptors)
{
    const QString name = Unique("CHS::7::ch1");
    const auto first = Waveform(name, 4, 100);
    ASSERT_TRUE(first);
    const QStringList allocated = Messages(TakeLines(), QStringLiteral("\tMemory Manager"));
    ASSERT_EQ(1, allocated.size());
    const uint64_t stride = 480 + 800 + 64;
    // The total of 3 x 1344 bytes in engineering notation, three digits.
    EXPECT_TRUE(allocated[0].startsWith(QStringLiteral("Allocated 4.03 kB memory buffer")))
        << allocated[0].toStdString();
    EXPECT_TRUE(
        allocated[0].endsWith(QStringLiteral(" memory buffer for %1 composed by 3 block(s) of %2 elements of "
                                             "1 byte(s) size")
                                  .arg(name)
                                  .arg(stride)))
        << allocated[0].toStdString();

    MVP_LittleEndian::PutInt32(first->SlotDescriptor(2) + 4, 77);
    const auto again = Waveform(name, 4, 100);
    EXPECT_EQ(first, again);
    EXPECT_EQ(0, MVP_LittleEndian::Int32(again->SlotDescriptor(2) + 4));
    EXPECT_TRUE(Messages(TakeLines(), QStringLiteral("Allocated")).isEmpty());
    // Fewer samples fit the slots as well.
    EXPECT_EQ(first, Waveform(name, 4, 90));

    const auto more = Waveform(name, 5, 100);
    ASSERT_TRUE(more);
    EXPECT_NE(first, more);
    EXPECT_EQ(1, Messages(TakeLines(), QStringLiteral("Allocated ")).size());
    EXPECT_EQ(more, m_manager.FindWaveform(name));
    const auto flagged = Waveform(name, 5, 100, 1);
    EXPECT_NE(more, flagged);
    EXPECT_EQ(1, flagged->LayoutFlag());
}

// A scope's data format or a converter's resolution may change between two
// runs while the new layout still fits the old slots: the reused array then
// measures its range against the converter of the new request.
TEST_F(IS_MemoryManagerTest, AReusedWaveformTakesTheConverterLimitsOfTheNewRequest)
{
    struct Case
    {
        int32_t firstSize;
        int32_t firstBits;
        int32_t size;
        int32_t bits;
        int32_t maxRaw;
        int32_t minRaw;
    };
    const Case cases[] = {
        {2, 12, 1, 12, 127, -128},
        {8, 8, 2, 8, 32512, -32513},
        {2, 12, 2, 10, 32704, -32705},
        {4, 16, 2, 16, 32767, -32768},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.firstSize << " bytes, " << test.firstBits << " bits -> "
                                        << test.size << " bytes, " << test.bits << " bits");
        const QString name = Unique("CHS::5::ch1");
        constexpr int32_t samples = 100;
        const auto firstImage = DescriptorTemplate(test.firstSize, 1, samples);
        const auto first = m_manager.WaveformArray(name, samples, 1, test.firstSize, 16, firstImage.data(),
                                                   test.firstBits, 2, 0);
        ASSERT_TRUE(first);
        const auto image = DescriptorTemplate(test.size, 1, samples);
        const auto again =
            m_manager.WaveformArray(name, samples, 1, test.size, 16, image.data(), test.bits, 2, 0);
        ASSERT_EQ(first, again);
        EXPECT_EQ(test.maxRaw, again->MaxRawValueOfConverter());
        EXPECT_EQ(test.minRaw, again->MinRawValueOfConverter());
    }

    // What a client sees: 8-bit samples at the top code of the converter
    // are an overflow, not a few per cent of a 16-bit range.
    const QString name = Unique("CHS::6::ch1");
    const auto wide = DescriptorTemplate(2, 1, 64);
    ASSERT_TRUE(m_manager.WaveformArray(name, 64, 1, 2, 16, wide.data(), 8, 2, 0));
    const auto narrow = DescriptorTemplate(1, 1, 64);
    const auto array = m_manager.WaveformArray(name, 64, 1, 1, 16, narrow.data(), 8, 2, 0);
    ASSERT_TRUE(array);
    ASSERT_TRUE(array->Allocate(64, 1, 1, 16, 0));
    std::memset(array->Data(0, 0), 0x7F, 64);
    array->Data(0, 0)[0] = 0;
    array->FillDescriptor(0, 1, 1, nullptr);
    MVP_LittleEndian::PutInt32(array->SlotDescriptor(0) + 12, 64);
    array->UpdateRangeStatus(0);
    EXPECT_EQ(-1, array->RangeStatus());
}

TEST_F(IS_MemoryManagerTest, ASlotIsReusedWhenItHoldsTheNewDataAndHeaders)
{
    const QString name = Unique("plain");
    const auto image = DescriptorTemplate(1, 1, 1000);
    const auto first = m_manager.DataArray(name, 1000, 1, 1, 16, image.data(), 2);
    ASSERT_TRUE(first);
    EXPECT_EQ(1000u, first->DataSize());
    EXPECT_EQ(16u, first->HeaderSize());
    EXPECT_EQ(first, m_manager.DataArray(name, 1000, 1, 1, 16, image.data(), 2));
    // A reuse writes the new template into every slot's descriptor.
    const auto smaller = DescriptorTemplate(1, 1, 500);
    EXPECT_EQ(first, m_manager.DataArray(name, 500, 1, 1, 16, smaller.data(), 2));
    for (int32_t slot = 0; slot < 2; ++slot)
        EXPECT_EQ(0, std::memcmp(first->SlotDescriptor(slot), smaller.data(), smaller.size())) << slot;
    // More headers, or data that would run into the headers, do not fit.
    EXPECT_NE(first, m_manager.DataArray(name, 990, 2, 1, 16, image.data(), 2));
    const auto second = m_manager.FindDataArray(name);
    EXPECT_NE(second, m_manager.DataArray(name, 1100, 1, 1, 16, image.data(), 2));
    EXPECT_NE(nullptr, m_manager.FindDataArray(name));
    EXPECT_EQ(nullptr, m_manager.FindWaveform(name));

    // Arrays without headers, or without segments, are arrays all the same.
    struct Case
    {
        int32_t segments;
        int32_t headerBytes;
        uint64_t headerSize;
    };
    for (const Case& item : {Case{3, 0, 0}, Case{0, 16, 0}, Case{0, 0, 0}, Case{2, 1, 2}}) {
        const auto bare =
            m_manager.DataArray(Unique("bare"), 64, item.segments, 2, item.headerBytes, image.data(), 1);
        ASSERT_TRUE(bare) << item.segments << " " << item.headerBytes;
        EXPECT_EQ(128u, bare->DataSize());
        EXPECT_EQ(item.headerSize, bare->HeaderSize());
    }
}

TEST_F(IS_MemoryManagerTest, AReleasedArrayStaysWholeForTheReaderThatHoldsIt)
{
    const QString name = Unique("CHS::8::ch2");
    const uint64_t before = m_manager.Allocator().AllocatedBytes();
    std::shared_ptr<IS_Waveform> reader = Waveform(name, 2, 64);
    ASSERT_TRUE(reader->Allocate(64, 2, 2, 16, 1));
    std::memset(reader->Data(1, 1), 0x5A, 128);
    const uint64_t held = m_manager.Allocator().AllocatedBytes();
    EXPECT_LT(before, held);

    m_manager.Release(name);
    EXPECT_EQ(nullptr, m_manager.FindDataArray(name));
    // The reader's block is still there: AddressSanitizer would report a
    // read of freed memory.
    EXPECT_EQ(0x5A, reader->Data(1, 1)[127]);
    EXPECT_EQ(held, m_manager.Allocator().AllocatedBytes());

    // A new array under the name does not disturb the old one either.
    const auto replacement = Waveform(name, 2, 64);
    EXPECT_NE(reader, replacement);
    EXPECT_EQ(0x5A, reader->Data(1, 1)[0]);
    reader.reset();
    EXPECT_EQ(held, m_manager.Allocator().AllocatedBytes());
    m_manager.ReleaseArray(*replacement);
    EXPECT_EQ(held, m_manager.Allocator().AllocatedBytes());
}

TEST_F(IS_MemoryManagerTest, TheLastHolderGivesTheBlockBack)
{
    const QString name = Unique("CHS::9::ch1");
    const uint64_t before = m_manager.Allocator().AllocatedBytes();
    auto array = Waveform(name, 1, 32);
    m_manager.Release(name);
    EXPECT_LT(before, m_manager.Allocator().AllocatedBytes());
    array.reset();
    EXPECT_EQ(before, m_manager.Allocator().AllocatedBytes());
    // Releasing an array that is no longer registered changes nothing.
    auto other = Waveform(name, 1, 32);
    const auto stale = Waveform(Unique("stale"), 1, 32);
    m_manager.ReleaseArray(*stale);
    EXPECT_EQ(other, m_manager.FindWaveform(name));
}

// An array that runs out of memory once its block is allocated (its own
// object, the allocator's records of the block, the report of it) gives
// the block back: whichever allocation of a new waveform or data array
// fails (memory then coming back), the allocator holds no more bytes than
// before once the arrays made are released.
TEST_F(IS_MemoryManagerTest, AnArrayThatRunsOutOfMemoryGivesItsBlockBack)
{
    const auto image = DescriptorTemplate(2, 4, 100);
    const std::vector<std::function<std::shared_ptr<IS_DataArray>(const QString&)>> makes = {
        [](const QString& name) { return Waveform(name, 4, 100); },
        [&](const QString& name) { return m_manager.DataArray(name, 400, 4, 2, 16, image.data(), 3); },
    };
    for (size_t kind = 0; kind < makes.size(); ++kind) {
        for (long number = 1;; ++number) {
            SCOPED_TRACE(testing::Message() << "array kind " << kind << ", allocation " << number);
            const QString name = Unique("CHS::7::ch1");
            const uint64_t before = m_manager.Allocator().AllocatedBytes();
            std::shared_ptr<IS_DataArray> made;
            {
                const failing_allocations::FailingAllocations failure(number, true);
                try {
                    made = makes[kind](name);
                } catch (const std::bad_alloc&) {
                }
            }
            const bool reached = failing_allocations::failed;
            made.reset();
            m_manager.Release(name);
            EXPECT_EQ(before, m_manager.Allocator().AllocatedBytes());
            if (!reached) {
                break;
            }
        }
    }
}

TEST_F(IS_MemoryManagerTest, NoMemoryGivesNullAfterTheOldArrayWasReleased)
{
    const QString name = Unique("huge");
    ASSERT_TRUE(Waveform(name, 1, 32));
    TakeLines();
    const auto image = DescriptorTemplate(2, 1024, 1);
    EXPECT_EQ(nullptr, m_manager.WaveformArray(name, uint64_t{1} << 62, 1024, 2, 16, image.data(), 12, 3, 0));
    EXPECT_EQ(nullptr, m_manager.FindDataArray(name));
    EXPECT_EQ(nullptr, m_manager.DataArray(name, uint64_t{1} << 61, 1, 2, 16, image.data(), 4));
    const QStringList failures = Messages(TakeLines(), QStringLiteral("Failed to allocate"));
    ASSERT_EQ(2, failures.size());
    EXPECT_TRUE(failures[0].contains(QStringLiteral("memory buffer for %1").arg(name)));
    // The sizes told are those asked for, 3 x (2^63 + 16864) and
    // 4 x (2^62 + 496) bytes, not what is left of them past 64 bits.
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Failed to allocate 2.77e+19 B memory buffer")))
        << failures[0].toStdString();
    EXPECT_TRUE(failures[1].startsWith(QStringLiteral("Failed to allocate 1.84e+19 B memory buffer")))
        << failures[1].toStdString();
}

TEST_F(IS_MemoryManagerTest, PoolsAreKeptByKindAndReplacedWhenTheKindChanges)
{
    const QString name = Unique("pool");
    EXPECT_EQ(nullptr, m_manager.FindPool(name));
    const auto standard = m_manager.ProducerConsumer(name, false, 9);
    ASSERT_TRUE(dynamic_cast<IS_WaveformProducerConsumerStd*>(standard.get()));
    EXPECT_EQ(2, standard->BlockCount());
    EXPECT_TRUE(standard->IsEnabled());
    standard->Reset();
    EXPECT_EQ(standard, m_manager.ProducerConsumer(name, false, 5));
    EXPECT_TRUE(standard->IsEnabled());

    // A reader keeps the standard pool it holds while it is replaced.
    standard->Publish(standard->AcquireForWrite());
    const int32_t held = standard->AcquireForRead(false);
    ASSERT_EQ(0, held);
    standard->ReleaseRead(held, false);
    // A pool that drains at once is replaced at once, without waiting out
    // the time a held pool is given.
    QElapsedTimer replacing;
    replacing.start();
    const auto master = m_manager.ProducerConsumer(name, true, 3);
    EXPECT_LT(replacing.elapsed(), 1500);
    ASSERT_TRUE(dynamic_cast<IS_WaveformProducerMasterConsumer*>(master.get()));
    EXPECT_EQ(3, master->BlockCount());
    EXPECT_EQ(master, m_manager.FindPool(name));
    EXPECT_FALSE(standard->IsEnabled());
    EXPECT_TRUE(standard->AllBlocksFree());

    EXPECT_EQ(master, m_manager.ProducerConsumer(name, true, 3));
    const auto longer = m_manager.ProducerConsumer(name, true, 4);
    EXPECT_NE(master, longer);
    EXPECT_EQ(4, longer->BlockCount());
}
