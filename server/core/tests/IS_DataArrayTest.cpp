#include "DescriptorTemplate.h"
#include "FailingAllocationsScope.h"
#include "IS_DataArray.h"
#include "MVP_LittleEndian.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

// Three slots of two segments of 4 two-byte samples, 16-byte headers.
class IS_DataArrayTest : public testing::Test
{
protected:
    static constexpr uint64_t dataSize = 16;
    static constexpr uint64_t headerSize = 32;
    static constexpr uint64_t stride = 480 + dataSize + headerSize;

    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(3 * stride);
    MVP_TraceDataReply::TraceMetaData::Image m_template = DescriptorTemplate(2, 2, 4);
    IS_DataArray m_array{QStringLiteral("data"),
                         m_buffer.data(),
                         m_buffer.data(),
                         dataSize,
                         headerSize,
                         480,
                         m_template.data(),
                         3,
                         nullptr};
};

TEST_F(IS_DataArrayTest, SlotsHoldTheDescriptorTheSamplesAndTheHeaders)
{
    EXPECT_FALSE(m_array.IsValid());
    for (int32_t slot = 0; slot < 3; ++slot) {
        ASSERT_TRUE(m_array.Allocate(4, 2, 2, 16, slot));
        uint8_t* start = m_buffer.data() + slot * stride;
        EXPECT_EQ(start, m_array.SlotDescriptor(slot));
        EXPECT_EQ(start + 480, m_array.Data(0, slot));
        EXPECT_EQ(start + 488, m_array.Data(1, slot));
        EXPECT_EQ(start + 496, m_array.SegmentHeader(0, slot));
        EXPECT_EQ(start + 512, m_array.SegmentHeader(1, slot));
        EXPECT_EQ(0, std::memcmp(start, m_template.data(), 480));
    }
    EXPECT_TRUE(m_array.IsValid());
    EXPECT_EQ(nullptr, m_array.Data(2, 0));
    EXPECT_EQ(nullptr, m_array.Data(0, 3));
    EXPECT_EQ(nullptr, m_array.SegmentHeader(-1, 0));
    EXPECT_EQ(nullptr, m_array.SlotDescriptor(-1));
}

TEST_F(IS_DataArrayTest, ALayoutThatDoesNotFitTheSlotIsRefused)
{
    EXPECT_FALSE(m_array.Allocate(5, 2, 2, 16, 0));
    EXPECT_FALSE(m_array.Allocate(4, 2, 3, 16, 0));
    EXPECT_FALSE(m_array.Allocate(4, 2, 2, 17, 0));
    EXPECT_FALSE(m_array.Allocate(4, 2, 2, 16, 3));
    EXPECT_FALSE(m_array.Allocate(-4, 2, 2, 16, 0));
    // Fewer, longer segments fit, and addresses beyond them stay null.
    ASSERT_TRUE(m_array.Allocate(4, 2, 2, 16, 0));
    ASSERT_TRUE(m_array.Allocate(8, 2, 1, 16, 0));
    EXPECT_EQ(m_buffer.data() + 480, m_array.Data(0, 0));
    EXPECT_EQ(nullptr, m_array.Data(1, 0));
}

// A layout of more segments than the array has laid out yet grows its
// tables: whichever allocation of that fails, the layout in force stands
// whole, and the layout asked for is made at the next try.
TEST_F(IS_DataArrayTest, ALayoutThatRunsOutOfMemoryLeavesTheLayoutInForce)
{
    ASSERT_TRUE(m_array.Allocate(8, 2, 1, 16, 0));
    bool laidOut = false;
    const long failures = failing_allocations::EachAllocationFailing(
        [&] {
            laidOut = false;
            laidOut = m_array.Allocate(4, 2, 2, 16, 1);
        },
        [&](long number) {
            SCOPED_TRACE("allocation " + std::to_string(number));
            EXPECT_FALSE(laidOut);
            EXPECT_EQ(m_buffer.data() + 480, m_array.Data(0, 0));
            EXPECT_EQ(nullptr, m_array.Data(1, 0));
            EXPECT_EQ(m_buffer.data() + 496, m_array.SegmentHeader(0, 0));
            EXPECT_EQ(nullptr, m_array.Data(0, 1));
            EXPECT_EQ(nullptr, m_array.Data(1, 1));
        });
    EXPECT_LT(0, failures);
    ASSERT_TRUE(m_array.Allocate(4, 2, 2, 16, 1));
    EXPECT_EQ(m_buffer.data() + stride + 480, m_array.Data(0, 1));
    EXPECT_EQ(m_buffer.data() + stride + 488, m_array.Data(1, 1));
    EXPECT_EQ(m_buffer.data() + stride + 512, m_array.SegmentHeader(1, 1));
}

TEST_F(IS_DataArrayTest, CopySamplesChecksTheRangeAgainstTheDescriptor)
{
    for (int32_t slot = 0; slot < 3; ++slot) {
        ASSERT_TRUE(m_array.Allocate(4, 2, 2, 16, slot));
    }
    const int16_t samples[] = {10, 11, 12, 13};
    std::memcpy(m_array.Data(1, 2), samples, sizeof samples);
    int16_t out[4] = {};
    ASSERT_TRUE(m_array.CopySamples(1, 2, 1, 3, reinterpret_cast<uint8_t*>(out)));
    EXPECT_EQ(11, out[0]);
    EXPECT_EQ(13, out[2]);
    const std::pair<int32_t, int32_t> refused[] = {{-1, 2}, {0, -1}, {3, 2}, {0, 4}};
    for (const auto& [first, last] : refused) {
        EXPECT_FALSE(m_array.CopySamples(1, 2, first, last, reinterpret_cast<uint8_t*>(out)))
            << first << " " << last;
    }
    EXPECT_FALSE(m_array.CopySamples(2, 2, 0, 1, reinterpret_cast<uint8_t*>(out)));
    // A descriptor claiming more samples than the slot holds is not read.
    MVP_LittleEndian::PutInt32(m_array.SlotDescriptor(2) + 12, 1000);
    EXPECT_FALSE(m_array.CopySamples(1, 2, 0, 999, reinterpret_cast<uint8_t*>(out)));
    MVP_LittleEndian::PutInt32(m_array.SlotDescriptor(2) + 12, 4);
    MVP_LittleEndian::PutInt32(m_array.SlotDescriptor(2) + 16, 3);
    EXPECT_FALSE(m_array.CopySamples(1, 2, 0, 1, reinterpret_cast<uint8_t*>(out)));
}

TEST_F(IS_DataArrayTest, APlainArraysDescriptorHasOneSegment)
{
    m_array.SetTime(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6)));
    std::array<uint8_t, 64> record = {};
    MVP_LittleEndian::PutDouble(record.data() + 8, 0.5);
    m_array.FillDescriptor(0, 9, 2, record.data());
    m_array.FillDescriptor(5, 9, 2, record.data());
    const uint8_t* descriptor = m_array.SlotDescriptor(0);
    EXPECT_EQ(1, MVP_LittleEndian::Int32(descriptor));
    EXPECT_EQ(9, MVP_LittleEndian::Int32(descriptor + 4));
    EXPECT_EQ(1, MVP_LittleEndian::Int32(descriptor + 8));
    EXPECT_EQ(0.5, MVP_LittleEndian::Double(descriptor + 104));
    EXPECT_EQ(2025, MVP_LittleEndian::Int32(descriptor + 128));
    EXPECT_EQ(6, MVP_LittleEndian::Int32(descriptor + 152));
    EXPECT_FALSE(m_array.MetadataChanged(nullptr, 0));
}
