#include <gtest/gtest.h>

#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "MvStatusCodes.h"
#include "TRcBoardModel.h"
#include "TRcDesc.h"
#include "TRcDescKX823.h"
#include "TRcSimBoardKXxxx.h"
#include "SerialEepromSpi.h"
#include "SettingHold.h"
#include "TRcSimChanDig.h"
#include "TestIniFile.h"
#include "TestRcDescKind.h"

#include <memory>
#include <vector>

namespace simboard_test {

constexpr uint32_t Write = 0x00000000;
constexpr uint32_t ReadAdvancing = 0x10000000;

// The simulated board of a model whose descriptor kind builds the
// digitizer descriptor.
class TRcSimBoardTest : public ::testing::Test
{
protected:
    TRcSimBoardTest()
        : m_model(DDrModelList::GetModelFromName("KX823")), m_kind(m_model.descKind, &TRcDescKX823::Make),
          m_board(DDrIOInterface::Get()->GetLogFile(), m_model, DDrSimOptions(), m_ini)
    {}

    uint32_t Batch(std::vector<uint32_t> input, std::vector<uint32_t>& output, uint32_t& returned)
    {
        returned = 0;
        return m_board.ReadWriteRegs(input.data(), static_cast<uint32_t>(4 * input.size()), output.data(),
                                     static_cast<uint32_t>(4 * output.size()), &returned);
    }

    DDrModel m_model;
    TestRcDescKind m_kind;
    TestIniFile m_ini;
    TRcSimBoardKXxxx m_board;
};

TEST_F(TRcSimBoardTest, ABatchWritesTheMaskAndReadsTheCapabilities)
{
    ASSERT_GE(m_board.GetNbrDigChannels(), 1);
    std::vector<uint32_t> out(2, 0xDEAD);
    uint32_t returned = 0;
    EXPECT_EQ(0u, Batch({3, 2, Write | 0x308, 0x00040000, 0x30000000 | 0x31C, 1, ReadAdvancing | 0x31C, 1},
                        out, returned));
    EXPECT_EQ(4u, m_board.GetChannelMask());
    EXPECT_EQ(0xC0030000u, out[0]);
    EXPECT_EQ(0xDEADu, out[1]) << "the kind-3 command is skipped";
    EXPECT_EQ(8u, returned);

    out.assign(6, 0);
    EXPECT_EQ(0u, Batch({2, 6, ReadAdvancing | 0x1058, 5, ReadAdvancing | 0x500, 1}, out, returned));
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 0x80000000, 0, 0, 0x5000000}), out);

    // The segment write counters of the eight memory controllers count no
    // segment; the registers beside them read as the others do.
    out.assign(5, 0xDEAD);
    EXPECT_EQ(0u, Batch({5, 5, ReadAdvancing | 0x10D8, 1, ReadAdvancing | 0x17D8, 1, ReadAdvancing | 0x10DC,
                         1, ReadAdvancing | 0x18D8, 1, ReadAdvancing | 0x12D8, 1},
                        out, returned));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0x10DC0000, 0x18D80000, 0}), out);

    const uint32_t demux = m_board.GetDemuxWord();
    Batch({1, 0, Write | 0x408, 0x1234}, out, returned);
    EXPECT_EQ(m_board.GetTRcDesc()->GetDemuxType() == 0 ? 0x1234u : demux, m_board.GetDemuxWord());
}

TEST_F(TRcSimBoardTest, RequestsAreBoundedByTheirLengths)
{
    std::vector<uint32_t> out(1, 0);
    uint32_t returned = 0;
    EXPECT_EQ(87u, Batch({2, 1, ReadAdvancing | 0x31C, 1}, out, returned))
        << "two operations said, one given";
    EXPECT_EQ(87u, m_board.ReadWriteRegs(nullptr, 4, out.data(), 4, &returned));
    out.assign(2, 0);
    EXPECT_EQ(111u, Batch({1, 3, ReadAdvancing | 0x700, 3}, out, returned));
    EXPECT_EQ(8u, returned) << "the words that fit are kept";
    EXPECT_EQ(0x7000000u, out[1]);
    const uint32_t mask = m_board.GetChannelMask();
    EXPECT_EQ(111u, Batch({2, 3, ReadAdvancing | 0x700, 3, Write | 0x308, 0x00050000}, out, returned));
    EXPECT_EQ(mask, m_board.GetChannelMask()) << "the operations after a read that does not fit are not done";

    std::vector<uint32_t> data(3, 0xFFFF);
    const uint32_t read[2] = {0x700, 8};
    EXPECT_EQ(111u, m_board.ReadData(read, 8, data.data(), 12, &returned));
    EXPECT_EQ(12u, returned);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), data) << "an unknown address counts up";
    EXPECT_EQ(87u, m_board.ReadData(read, 4, data.data(), 12, &returned));
}

TEST_F(TRcSimBoardTest, DataReadsServeTheMaskedChannel)
{
    const int32_t channels = m_board.GetNbrDigChannels();
    EXPECT_EQ(m_board.GetInputChannel(0), m_board.GetInputChannel(-5));
    EXPECT_EQ(m_board.GetInputChannel(channels - 1), m_board.GetInputChannel(99));
    const SettingHold noNoise(&TRcSimChanDig::SetRandomSource, [] { return int{TRcSimChanDig::NoNoise}; });
    for (int32_t channel = 0; channel < channels; ++channel) {
        m_board.GetInputChannel(channel)->SetVertical(1.0, 0.05 * (channel + 1));
        m_board.GetInputChannel(channel)->SetHorizontal(64, 1e-9, 0.0);
    }
    std::vector<uint32_t> out(1);
    uint32_t returned = 0;
    const int32_t last = channels - 1;
    // The KX823's path selector gives the last of its four converters the
    // last input (selection 1, bit 27 clear).
    ASSERT_EQ(4, channels);
    ASSERT_TRUE(m_board.GetTRcDesc()->GetHasLUV361());
    Batch({2, 0, Write | 0x308, (1u << last) << 16, Write | TRcSimBoardKXxxx::SelectorAddress,
           1u << (16 + 2 * last)},
          out, returned);
    std::vector<uint32_t> data(16, 0);
    const uint32_t read[2] = {0x624, 16};
    ASSERT_EQ(0u, m_board.ReadData(read, 8, data.data(), 64, &returned));
    EXPECT_EQ(64u, returned);
    std::vector<uint32_t> expected(16, 0);
    TRcSimChanDig* source = m_board.GetInputChannel(last);
    const bool wide = m_board.GetTRcDesc()->GetNbrOfDataBits() > 8;
    source->SetHorizontal(64, 1e-9, 0.0);
    source->GetWave(16, wide ? 2 : 4, expected.data(), false);
    EXPECT_EQ(expected[0] & 0xFFFF, data[0] & 0xFFFF) << "the masked channel's wave";
    EXPECT_EQ(0u, m_board.WaitForAcqEnd(100)) << "no wait entry: at once";
}

// The register model's channel choice, seen directly.
class TRcSimBoardProbe : public TRcSimBoardKXxxx
{
public:
    using TRcSimBoardKXxxx::ComputeNbrSamplesPerLong;
    using TRcSimBoardKXxxx::ComputeReadChannel;
    using TRcSimBoardKXxxx::TRcSimBoardKXxxx;
    using TRcSimBoardKXxxx::WriteToControlRegister;
};

// A board without the path selector serves the lowest masked input divided
// by the number of masked inputs, except in combination 11, where the
// demultiplexer (timebase type 4) or acquisition word and the mezzanine
// word, written at any of their addresses, choose between inputs 0 and 1.
TEST_F(TRcSimBoardTest, BoardsWithoutThePathSelectorChooseTheInputFromTheirWords)
{
    TRcSimBoardProbe board(DDrIOInterface::Get()->GetLogFile(), m_model, DDrSimOptions(), m_ini);
    auto* desc = dynamic_cast<TRcDesc*>(board.GetDDrDescP());
    ASSERT_NE(nullptr, desc);
    desc->SetNamed("luv361", 0);
    desc->SetNamed("dmxType", 0);
    ASSERT_FALSE(board.GetTRcDesc()->GetHasLUV361());

    // The samples a data word holds: by the data bits without a
    // demultiplexer, by the acquisition word's mode with demultiplexer type
    // 1, four with any other type.
    desc->SetNamed("nbrBits", 8);
    EXPECT_EQ(4, board.ComputeNbrSamplesPerLong());
    desc->SetNamed("nbrBits", 10);
    EXPECT_EQ(2, board.ComputeNbrSamplesPerLong());
    desc->SetNamed("dmxType", 1);
    const int32_t perMode[8] = {1, 4, 4, 2, 2, 2, 1, 1};
    for (uint32_t mode = 0; mode < 8; ++mode) {
        board.WriteToControlRegister(0x10A0, 0x1230 | mode);
        EXPECT_EQ(perMode[mode], board.ComputeNbrSamplesPerLong()) << "mode " << mode;
    }
    desc->SetNamed("dmxType", 2);
    EXPECT_EQ(4, board.ComputeNbrSamplesPerLong());
    desc->SetNamed("dmxType", 0);

    desc->SetNamed("chIleave", 10);
    board.WriteToControlRegister(0x308, 0x000C0000);
    EXPECT_EQ(1, board.ComputeReadChannel(0x624)) << "inputs 2 and 3 masked: 2 / 2";
    EXPECT_EQ(1, board.ComputeReadChannel(0x1850));
    EXPECT_EQ(0, board.ComputeReadChannel(0x2200)) << "the other ports start at 0";
    board.WriteToControlRegister(0x308, 0x00040000);
    EXPECT_EQ(2, board.ComputeReadChannel(0x624));

    const uint32_t mezzanines[] = {0x900, 0x920, 0x940, 0x980, 0x4000, 0x4020, 0x4040, 0x4080};
    const uint32_t acquisitions[] = {0x10A0, 0x11A0, 0x12A0, 0x13A0, 0x14A0, 0x15A0, 0x16A0, 0x17A0};
    desc->SetNamed("chIleave", 11);
    struct Case
    {
        int32_t timebase;
        uint32_t demux;
        uint32_t acquisition;
        uint32_t mezzanine;
        int32_t channel;
    };
    const Case cases[] = {
        {4, 0x200, 0x000, 0x100000, 0}, {4, 0x100, 0x000, 0x100000, 1}, {4, 0x300, 0x100, 0x200000, 1},
        {4, 0x100, 0x100, 0x000000, 0}, {3, 0x000, 0x000, 0x000000, 0}, {3, 0x200, 0x100, 0x000000, 1},
        {3, 0x000, 0x300, 0x0FFFFF, 1}, {3, 0x000, 0x200, 0x200000, 0}, {3, 0x000, 0x100, 0x100000, 0},
    };
    for (const Case& row : cases) {
        for (size_t k = 0; k < std::size(mezzanines); ++k) {
            SCOPED_TRACE(testing::Message() << "timebase " << row.timebase << ", demux " << std::hex
                                            << row.demux << ", acquisition " << row.acquisition
                                            << ", mezzanine " << row.mezzanine << " at " << mezzanines[k]);
            desc->SetNamed("tbType", row.timebase);
            board.WriteToControlRegister(0x408, row.demux);
            // Each address alone sets its word: the others write values
            // that choose differently first.
            for (size_t other = 0; other < std::size(mezzanines); ++other) {
                board.WriteToControlRegister(acquisitions[other], (row.acquisition & 0x300) != 0 ? 0 : 0x100);
                board.WriteToControlRegister(mezzanines[other],
                                             (row.mezzanine & 0x300000) != 0 ? 0 : 0x300000);
            }
            board.WriteToControlRegister(acquisitions[k], row.acquisition);
            board.WriteToControlRegister(mezzanines[k], row.mezzanine);
            EXPECT_EQ(row.channel, board.ComputeReadChannel(0x624));
            EXPECT_EQ(row.channel, board.ComputeReadChannel(0xCD4));
        }
    }
}

// The device answers a read in a fresh copy of the caller's array, whose
// place the allocator chooses: a calibration's repeated reads into its one
// array are served the same wave wherever the copies lie, and reads into
// two arrays the two waves, even when their copies share a place.
TEST_F(TRcSimBoardTest, RememberedReadsGoByTheCallersArrayNotByTheDevicesCopy)
{
    ASSERT_EQ(0, m_board.Open().GetCode());
    std::vector<uint32_t> out(1);
    uint32_t returned = 0;
    Batch({1, 0, Write | 0x308, 1u << 16}, out, returned);
    m_board.GetInputChannel(0)->SetHorizontal(64, 1e-9, 0.0);
    m_board.SetRememberReads(true);
    const uint32_t read[2] = {0x624, 16};
    const auto readInto = [&](std::vector<uint32_t>& array) {
        array.assign(16, 0);
        return m_board.DeviceIOControl(IOCTL_READ, read, 8, array.data(), 64, &returned).GetCode();
    };
    std::vector<uint32_t> calibration;
    ASSERT_EQ(0, readInto(calibration));
    const std::vector<uint32_t> first = calibration;
    // A block of the copy's size taken meanwhile moves the next copy.
    const auto taken = std::make_unique<uint32_t[]>(16);
    ASSERT_EQ(0, readInto(calibration));
    EXPECT_EQ(first, calibration) << "the same array: the same wave";
    std::vector<uint32_t> other;
    ASSERT_EQ(0, readInto(other));
    EXPECT_NE(first, other) << "another array: the other wave, by its noise";
    m_board.SetRememberReads(false);
}

// One SPI transaction on the lines of 0xB14 as a register batch: select
// field 1 (device index 0), mode 0, every bit read back after its falling
// edge; answers the bytes clocked in after the `sent` ones.
std::vector<uint8_t> SpiTransaction(TRcSimBoardKXxxx& board, const std::vector<uint8_t>& sent,
                                    size_t answered)
{
    constexpr uint32_t ReadFixed = 0x20000000;
    constexpr uint32_t Address = TRcSimBoardKXxxx::SpiEepromAddress;
    constexpr uint32_t Select = 1u << 20;
    constexpr uint32_t Deselect = 1u << 18;
    constexpr uint32_t Clock = 1u << 19;
    constexpr uint32_t DataIn = 1u << 17;
    constexpr uint32_t DataOut = 1u << 16;
    std::vector<uint32_t> ops;
    const size_t bits = 8 * (sent.size() + answered);
    for (size_t bit = 0; bit < bits; ++bit) {
        const size_t byte = bit / 8;
        const bool one = byte < sent.size() && ((sent[byte] >> (7 - bit % 8)) & 1) != 0;
        const uint32_t word = Select | (one ? DataIn : 0u);
        ops.insert(ops.end(), {Write | Address, word, ReadFixed | Address, 1, Write | Address, word | Clock});
    }
    ops.insert(ops.end(), {Write | Address, Select | Deselect});
    std::vector<uint32_t> input{static_cast<uint32_t>(ops.size() / 2), static_cast<uint32_t>(bits)};
    input.insert(input.end(), ops.begin(), ops.end());
    std::vector<uint32_t> out(bits, 0);
    uint32_t returned = 0;
    EXPECT_EQ(0u, board.ReadWriteRegs(input.data(), static_cast<uint32_t>(4 * input.size()), out.data(),
                                      static_cast<uint32_t>(4 * out.size()), &returned));
    std::vector<uint8_t> bytes(answered, 0);
    for (size_t k = 0; k < 8 * answered; ++k) {
        if ((out[8 * sent.size() + k] & DataOut) != 0) {
            bytes[k / 8] = static_cast<uint8_t>(bytes[k / 8] | (0x80u >> (k % 8)));
        }
    }
    return bytes;
}

// The sync-bus-2, GLT and generator kinds keep data in a second EEPROM: a
// blank 32 KiB chip whose writes end at once, so the first status read
// after a write already reports it done.
TEST(TRcSimBoardSecondEeprom, TheKindsWithASecondEepromAnswerItsSpiInstructions)
{
    const TestIniFile ini;
    for (const char* name : {"FRT1066", "KX858", "QNT9066"}) {
        SCOPED_TRACE(name);
        const DDrModel model = DDrModelList::GetModelFromName(name);
        const TestRcDescKind kind(model.descKind, &TRcDescKX823::Make);
        TRcSimBoardKXxxx board(DDrIOInterface::Get()->GetLogFile(), model, DDrSimOptions(), ini);
        ASSERT_NE(nullptr, board.GetSecondEeprom());
        EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF}), SpiTransaction(board, {0x03, 0x7F, 0xFE}, 2))
            << "blank at the end of the image";
        SpiTransaction(board, {0x06}, 0);
        EXPECT_EQ((std::vector<uint8_t>{0x02}), SpiTransaction(board, {0x05}, 1)) << "write enabled";
        SpiTransaction(board, {0x02, 0x01, 0x00, 0x12, 0x34, 0x56}, 0);
        EXPECT_EQ((std::vector<uint8_t>{0x00}), SpiTransaction(board, {0x05}, 1)) << "written at once";
        EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x12, 0x34, 0x56, 0xFF}),
                  SpiTransaction(board, {0x03, 0x00, 0xFF}, 5));
        EXPECT_EQ(0x34, board.GetSecondEeprom()->Byte(0x101));
    }

    const DDrModel model = DDrModelList::GetModelFromName("KX823");
    const TestRcDescKind kind(model.descKind, &TRcDescKX823::Make);
    TRcSimBoardKXxxx board(DDrIOInterface::Get()->GetLogFile(), model, DDrSimOptions(), ini);
    EXPECT_EQ(nullptr, board.GetSecondEeprom()) << "kind " << model.descKind;
}

TEST(TRcSimBoardFactory, TheOtherFamiliesGetTheRegisterModelOfADigitizerDescriptor)
{
    TRcBoardModel::Register();
    const DDrModel model = DDrModelList::GetModelFromName("KX823");
    const TestIniFile ini;
    {
        TestRcDescKind kind(model.descKind);
        const std::unique_ptr<DDrDeviceSim> board =
            DDrDeviceSim::NewSimBoard(DDrIOInterface::Get()->GetLogFile(), model, DDrSimOptions(), ini);
        EXPECT_NE(nullptr, dynamic_cast<TRcSimBoardKXxxx*>(board.get()));
    }
    const DDrDescManager::Maker previous = DDrDescManager::RegisterKind(model.descKind, nullptr);
    DDrDevice* device = nullptr;
    EXPECT_EQ(MORVANE_ERROR_UNSUPPORTED_DEVICE,
              DDrIOInterface::Get()->new_DDrDeviceSim(model, DDrSimOptions(), ini, device).GetCode())
        << "no digitizer descriptor, no simulated board";
    EXPECT_EQ(nullptr, device);
    DDrDescManager::RegisterKind(model.descKind, previous);
}

} // namespace simboard_test
