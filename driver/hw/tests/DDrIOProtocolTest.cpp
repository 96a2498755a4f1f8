#include "DDrIOCtl.h"
#include "DDrIOCtlArgs.h"
#include "DDrIOResources.h"
#include "DDrIOWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> LittleEndian(uint64_t value, int bytes)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return out;
}

bool BytesAt(const uint8_t* block, size_t offset, const std::vector<uint8_t>& expected)
{
    return std::memcmp(block + offset, expected.data(), expected.size()) == 0;
}

} // namespace

TEST(DDrIOCtl, DeviceIndexRidesInBits16To27)
{
    EXPECT_EQ(DDrIOCtl::WithDeviceIndex(IOCTL_READ_WRITE, 2), 0x80022114u);
    EXPECT_EQ(DDrIOCtl::WithDeviceIndex(IOCTL_READ_WRITE, 0x1FFF), 0x8FFF2114u) << "12 bits only";
    EXPECT_EQ(DDrIOCtl::RequestOf(0x80022114u), IOCTL_READ_WRITE);
}

TEST(DDrIOCtl, ResultWordsFollowWhatTheServersReturn)
{
    EXPECT_EQ(DDrIOCtl::ResultWords(DDR_READ_DEV_FIXED, 5), 5u);
    EXPECT_EQ(DDrIOCtl::ResultWords(DDR_READ_DEV_INC | 0x40, 3), 3u);
    EXPECT_EQ(DDrIOCtl::ResultWords(DDR_READ_IFACE, 4), 1u);
    EXPECT_EQ(DDrIOCtl::ResultWords(DDR_READ_CONFIG, 0), 1u);
    EXPECT_EQ(DDrIOCtl::ResultWords(DDR_READ_DIR, 2), 0u);
    EXPECT_EQ(DDrIOCtl::ResultWords(DDR_WRITE_DEV, 7), 0u);
    EXPECT_TRUE(DDrIOCtl::IsWriteOperation(DDR_WRITE_CONFIG | 0x10));
    EXPECT_FALSE(DDrIOCtl::IsWriteOperation(DDR_WAIT_1USEC));
    EXPECT_TRUE(DDrIOCtl::IsReadOperation(DDR_READ_DIR));
    EXPECT_FALSE(DDrIOCtl::IsReadOperation(DDR_WAIT_1USEC));
}

TEST(DDrIOWire, WordsAreLittleEndian)
{
    uint8_t bytes[8] = {};
    DDrIOWire::Store32(bytes, 0x11223344);
    EXPECT_TRUE(BytesAt(bytes, 0, {0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(DDrIOWire::Load32(bytes), 0x11223344u);
    DDrIOWire::Store64(bytes, 0x0102030405060708);
    EXPECT_TRUE(BytesAt(bytes, 0, {8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(DDrIOWire::Load64(bytes), 0x0102030405060708u);

    uint32_t words[2] = {0xA1B2C3D4, 5};
    DDrIOWire::ToWire(words, 2);
    EXPECT_TRUE(BytesAt(reinterpret_cast<uint8_t*>(words), 0, {0xD4, 0xC3, 0xB2, 0xA1, 5, 0, 0, 0}));
    DDrIOWire::FromWire(words, 2);
    EXPECT_EQ(words[0], 0xA1B2C3D4u);
}

TEST(DDrIOCtlArgs, CarriesSixtyFourBitAddressesFieldByField)
{
    uint8_t in[8];
    uint8_t out[16];
    uint8_t returned[4];
    DDrIOCtlArgs args;
    args.in = in;
    args.inLength = 8;
    args.out = out;
    args.outLength = 16;
    args.returned = returned;
    const DDrIOCtlArgs::Block block = args.Encode();
    EXPECT_TRUE(BytesAt(block.data(), 0, LittleEndian(reinterpret_cast<uintptr_t>(in), 8)));
    EXPECT_TRUE(BytesAt(block.data(), 8, {8, 0, 0, 0}));
    EXPECT_TRUE(BytesAt(block.data(), 12, LittleEndian(reinterpret_cast<uintptr_t>(out), 8)));
    EXPECT_TRUE(BytesAt(block.data(), 20, {16, 0, 0, 0}));
    EXPECT_TRUE(BytesAt(block.data(), 24, LittleEndian(reinterpret_cast<uintptr_t>(returned), 8)));

    const DDrIOCtlArgs back = DDrIOCtlArgs::Decode(block);
    EXPECT_EQ(back.in, in);
    EXPECT_EQ(back.inLength, 8u);
    EXPECT_EQ(back.out, out);
    EXPECT_EQ(back.outLength, 16u);
    EXPECT_EQ(back.returned, returned);
    EXPECT_EQ(DDrIOCtlArgs::Decode(DDrIOCtlArgs{}.Encode()).out, nullptr);
}

TEST(DDrIOResources, RoundTripsThe104ByteBlock)
{
    DDrIOResources resources;
    resources.controlPhysical = 0xE0000000;
    resources.controlAddress = 0xF0000000;
    resources.controlSize = 256;
    resources.directPhysical = 0xD0000000;
    resources.directAddress = 0xC0000000;
    resources.directSize = 0x10000;
    resources.bus = 3;
    resources.slot = 12;
    resources.server = {1, 2, 3, 4, 5};
    resources.location = "Morvane: Bus 3 Slot c";
    uint8_t block[DDrIOResources::Bytes];
    std::memset(block, 0xEE, sizeof block);
    resources.Encode(block);
    EXPECT_TRUE(BytesAt(block, 8, {0x00, 0x01, 0, 0}));
    EXPECT_TRUE(BytesAt(block, 20, {0x00, 0x00, 0x01, 0}));
    EXPECT_TRUE(BytesAt(block, 24, {3, 0, 0, 0, 12, 0, 0, 0}));
    EXPECT_TRUE(BytesAt(block, 48, {5, 0, 0, 0}));
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 52), "Morvane: Bus 3 Slot c");
    EXPECT_EQ(block[103], 0);

    DDrIOResources back;
    ASSERT_TRUE(back.Decode(block, sizeof block));
    EXPECT_EQ(back.controlSize, 256u);
    EXPECT_EQ(back.directSize, 0x10000u);
    EXPECT_EQ(back.directAddress, 0xC0000000u);
    EXPECT_EQ(back.slot, 12u);
    EXPECT_EQ(back.server[4], 5u);
    EXPECT_EQ(back.location, resources.location);
}

TEST(DDrIOResources, LocationIsBoundedAndShortBlocksAreRefused)
{
    DDrIOResources resources;
    resources.location = std::string(80, 'x');
    uint8_t block[DDrIOResources::Bytes];
    resources.Encode(block);
    EXPECT_EQ(block[103], 0) << "the text is cut before its terminating zero";

    // A server that fills the whole field without a terminator.
    std::memset(block + 52, 'y', 52);
    DDrIOResources back;
    ASSERT_TRUE(back.Decode(block, sizeof block));
    EXPECT_EQ(back.location, std::string(50, 'y'));

    back.directSize = 7;
    EXPECT_FALSE(back.Decode(block, DDrIOResources::Bytes - 1));
    EXPECT_EQ(back.directSize, 7u);
    EXPECT_FALSE(back.Decode(nullptr, DDrIOResources::Bytes));
}
