#include "DescriptorTemplate.h"
#include "IS_MemoryManager.h"
#include "IS_Waveform.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "LookPause.h"
#include "MVP_LittleEndian.h"
#include "WaveformRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int32_t blocks = 3;
constexpr int32_t samples = 256;

// The block's samples all hold its acquisition number's low byte, and its
// descriptor the number: a reader sees a whole acquisition or none.
bool IsWhole(const IS_Waveform& waveform, int32_t block, int32_t& acquisition)
{
    acquisition = MVP_LittleEndian::Int32(waveform.SlotDescriptor(block) + 4);
    const uint8_t* data = waveform.Data(0, block);
    for (int32_t i = 0; i < samples; ++i) {
        if (data[i] != static_cast<uint8_t>(acquisition)) {
            return false;
        }
    }
    return true;
}

} // namespace

// A producer thread fills a master-consumer pool; the master consumes every
// acquisition in order while a latest-block reader reads whole ones.
TEST(IS_MemoryThreads, AProducerFeedsTheMasterAndALatestBlockReader)
{
    IS_MemoryManager& manager = *IS_MemoryManager::instance();
    const auto image = DescriptorTemplate(1, 1, samples);
    const auto waveform = manager.WaveformArray(QStringLiteral("CHS::4242::ch1"), samples, 1, 1, 16,
                                                image.data(), 8, blocks, 0);
    ASSERT_TRUE(waveform);
    for (int32_t block = 0; block < blocks; ++block) {
        ASSERT_TRUE(waveform->Allocate(samples, 1, 1, 16, block));
    }
    const auto pool = manager.ProducerConsumer(QStringLiteral("4242"), true, blocks);
    // The manager keeps a pool for the rest of the process: a repeat of this
    // test finds the last run's consumed blocks, which the latest-block
    // reader would take before the producer writes them again.
    ASSERT_TRUE(pool->Reset());
    pool->Enable();
    constexpr int32_t acquisitions = 300;
    std::atomic<bool> done = false;

    std::thread producer([&] {
        for (int32_t n = 1; n <= acquisitions;) {
            const int32_t block = pool->AcquireForWrite();
            if (block < 0) {
                LookPause::Take();
                continue;
            }
            std::memset(waveform->Data(0, block), static_cast<uint8_t>(n), samples);
            waveform->FillDescriptor(block, n, 1, nullptr);
            pool->Publish(block);
            ++n;
        }
    });
    std::atomic<int32_t> latestReads = 0;
    std::atomic<bool> latestWhole = true;
    std::thread reader([&] {
        int32_t last = 0;
        while (!done) {
            const int32_t block = manager.FindPool(QStringLiteral("4242"))->AcquireForRead(false);
            if (block < 0) {
                std::this_thread::yield();
                continue;
            }
            int32_t acquisition = 0;
            const bool whole = IsWhole(*waveform, block, acquisition);
            pool->ReleaseRead(block, false);
            latestWhole = latestWhole && whole && acquisition >= last;
            last = acquisition;
            ++latestReads;
        }
    });

    std::vector<int32_t> consumed;
    bool masterWhole = true;
    while (static_cast<int32_t>(consumed.size()) < acquisitions) {
        const int32_t block = pool->AcquireForRead(true);
        if (block < 0) {
            LookPause::Take();
            continue;
        }
        int32_t acquisition = 0;
        masterWhole = IsWhole(*waveform, block, acquisition) && masterWhole;
        consumed.push_back(acquisition);
        pool->ReleaseRead(block, true);
    }
    producer.join();
    done = true;
    reader.join();

    EXPECT_TRUE(masterWhole);
    EXPECT_TRUE(latestWhole);
    for (int32_t n = 1; n <= acquisitions; ++n) {
        ASSERT_EQ(n, consumed[static_cast<size_t>(n - 1)]);
    }
    manager.Release(QStringLiteral("CHS::4242::ch1"));
}

// Arrays are asked for, found and released from several threads at once:
// each writer owns its names, as a state machine owns its channels, and the
// readers keep what they found whole while it is released or replaced.
TEST(IS_MemoryThreads, ArraysAreSharedSafelyBetweenThreads)
{
    IS_MemoryManager& manager = *IS_MemoryManager::instance();
    const auto image = DescriptorTemplate(1, 1, 64);
    std::atomic<bool> whole = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const QString name = QStringLiteral("CHS::shared::ch%1").arg(round % 4);
                const bool owner = (round % 4) / 2 == t / 2;
                if (t % 2 == 0 && owner) {
                    const auto array =
                        manager.WaveformArray(name, 64 + (round % 3) * 64, 1, 1, 16, image.data(), 8, 2, 0);
                    if (array && array->Allocate(64, 1, 1, 16, 0)) {
                        std::memset(array->Data(0, 0), t, 64);
                    }
                } else if (const auto found = manager.FindWaveform(name); found && t % 2 == 1) {
                    whole = whole && found->Name() == name && found->SlotCount() == 2;
                    if (round % 7 == 0) {
                        manager.ReleaseArray(*found);
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(whole);
    for (int channel = 0; channel < 4; ++channel) {
        manager.Release(QStringLiteral("CHS::shared::ch%1").arg(channel));
    }
}

// Two replies served at once (the network's thread and an in-process
// client's) hold the two blocks of a standard pool: the one holding the
// later acquisition has the range status, whichever ends first. The earlier
// block is long and scans slowly; the later one is short.
TEST(IS_MemoryThreads, ConcurrentRepliesKeepTheRangeStatusOfTheLaterAcquisition)
{
    constexpr int32_t longSamples = 100000;
    constexpr int32_t shortSamples = 10;
    WaveformRig rig(2, 1, longSamples);
    MVP_LittleEndian::PutInt32(rig.waveform.SlotDescriptor(1) + 12, shortSamples);
    // The later acquisition reaches the converter's top.
    rig.Set<int16_t>(0, 1, 3, 32764);
    constexpr int32_t rounds = 200;
    int32_t older = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        rig.SetAcquisition(0, 2 * round + 1);
        rig.SetAcquisition(1, 2 * round + 2);
        std::atomic<bool> go = false;
        std::thread earlier([&] {
            while (!go) {
                std::this_thread::yield();
            }
            rig.waveform.UpdateRangeStatus(0);
        });
        std::thread later([&] {
            while (!go) {
                std::this_thread::yield();
            }
            rig.waveform.UpdateRangeStatus(1);
        });
        go = true;
        earlier.join();
        later.join();
        older += rig.waveform.RangeStatus() != -1 ? 1 : 0;
    }
    EXPECT_EQ(0, older) << "of " << rounds << " rounds kept the earlier acquisition's status";
}

// The producer lays out a slot with more segments than the address tables
// hold, which renews the tables of every slot, while a reply reads another
// slot: the reader finds that slot no longer laid out, or reads it whole,
// and never follows an address the renewal took away. The slot read holds
// many segments, so that the scans of all of them, which ask for each
// segment's address in turn, are where the reader spends its time, and the
// producer lets the reader run after each renewal and each new layout: on a
// single core as well, a renewal then finds the reader inside a scan.
TEST(IS_MemoryThreads, ASlotReadWhileTheTablesGrowIsReadWholeOrRefused)
{
    constexpr int32_t segmentSamples = 64;
    constexpr int32_t readSegments = 64;
    constexpr int32_t mostSegments = 160;
    constexpr uint64_t dataSize = uint64_t{mostSegments} * segmentSamples * 2;
    constexpr uint64_t headerSize = 16ull * mostSegments;
    std::vector<uint8_t> block(2 * (480 + dataSize + headerSize));
    const auto image = DescriptorTemplate(2, 1, segmentSamples);
    IS_Waveform waveform(QStringLiteral("CHS::4343::ch1"), block.data(), block.data(), dataSize, headerSize,
                         480, image.data(), 14, 2, nullptr);
    ASSERT_TRUE(waveform.Allocate(segmentSamples, 2, readSegments, 16, 0));
    for (int32_t k = 0; k < readSegments; ++k) {
        std::fill_n(waveform.Data(k, 0), segmentSamples * 2, uint8_t{7});
    }
    std::array<uint8_t, 48> part = {};
    MVP_LittleEndian::PutDouble(part.data() + 8, 1e-9);
    MVP_LittleEndian::PutDouble(part.data() + 16, 1e5);
    MVP_LittleEndian::PutDouble(part.data() + 24, -1e3);
    MVP_LittleEndian::PutInt32(part.data() + 40, segmentSamples);
    MVP_LittleEndian::PutInt32(part.data() + 44, 200);
    waveform.SetPersistenceParameters(part.data());
    waveform.ResetPersistence(false);
    std::atomic<bool> done = false;
    std::atomic<bool> whole = true;
    std::thread reader([&] {
        std::vector<uint8_t> copy(segmentSamples * 2);
        const int32_t boundaries[] = {0, segmentSamples - 1};
        while (!done) {
            if (waveform.CopySamples(readSegments - 1, 0, 0, segmentSamples - 1, copy.data())) {
                whole = whole && std::all_of(copy.begin(), copy.end(), [](uint8_t b) { return b == 7; });
            }
            waveform.Envelope(readSegments - 1, 0, segmentSamples, boundaries, 2, copy.data());
            waveform.UpdateRangeStatus(0);
            waveform.AccumulatePersistence(0);
        }
    });
    for (int32_t segments = readSegments + 1; segments <= mostSegments; ++segments) {
        waveform.Allocate(segmentSamples, 2, segments, 16, 1);
        std::this_thread::yield();
        waveform.Allocate(segmentSamples, 2, readSegments, 16, 0);
        std::this_thread::yield();
    }
    done = true;
    reader.join();
    EXPECT_TRUE(whole);
}
