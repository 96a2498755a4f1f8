#include "DDrDeviceSim.h"
#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "SerialEepromSpi.h"
#include "TRcDescKX823.h"
#include "TestGlt9066Module.h"
#include "TestIniFile.h"
#include "TestRcDescKind.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace glt9066module_test {

constexpr uint32_t Write = 0x00000000;
constexpr uint32_t ReadAdvancing = 0x10000000;

class TestGlt9066ModuleTest : public ::testing::Test
{
protected:
    TestGlt9066ModuleTest()
        : m_model(DDrModelList::GetModelFromName("FRT1066")), m_kind(m_model.descKind, &TRcDescKX823::Make)
    {
        m_device =
            DDrDeviceSim::NewSimBoard(DDrIOInterface::Get()->GetLogFile(), m_model, DDrSimOptions(), m_ini);
        m_module = dynamic_cast<TestGlt9066Module*>(m_device.get());
    }

    std::vector<uint32_t> Batch(std::vector<uint32_t> input, uint32_t results)
    {
        std::vector<uint32_t> output(results, 0);
        uint32_t returned = 0;
        EXPECT_EQ(0u, m_module->ReadWriteRegs(input.data(), static_cast<uint32_t>(4 * input.size()),
                                              output.data(), static_cast<uint32_t>(4 * output.size()),
                                              &returned));
        return output;
    }

    DDrModel m_model;
    TestRcDescKind m_kind;
    TestIniFile m_ini;
    TestGlt9066Module::Registration m_registration;
    std::unique_ptr<DDrDeviceSim> m_device;
    TestGlt9066Module* m_module = nullptr;
};

TEST_F(TestGlt9066ModuleTest, RecordsWritesAndAnswersScriptedStatusWords)
{
    ASSERT_NE(nullptr, m_module);
    EXPECT_EQ(m_module, TestGlt9066Module::Registration::Last());
    ASSERT_NE(nullptr, m_module->GetSecondEeprom());
    m_module->ScriptStatus(0x2624, {0, 0, 1});
    const std::vector<uint32_t> out = Batch(
        {4, 4, Write | 0x2300, 7, ReadAdvancing | 0x2624, 2, Write | 0x2304, 8, ReadAdvancing | 0x2624, 2},
        4);
    EXPECT_EQ(out, (std::vector<uint32_t>{0, 0, 1, 1})) << "the last word stays";
    EXPECT_EQ(m_module->Writes(), (std::vector<TestGlt9066Module::Write>{{0x2300, 7}, {0x2304, 8}}));
    m_module->ClearRecords();
    EXPECT_TRUE(m_module->Writes().empty());
}

TEST_F(TestGlt9066ModuleTest, DataReadsServeWordsNamingPortAndIndex)
{
    ASSERT_NE(nullptr, m_module);
    std::vector<uint32_t> data(6, 0);
    uint32_t returned = 0;
    const uint32_t first[2] = {0x2200, 4};
    ASSERT_EQ(0u, m_module->ReadData(first, 8, data.data(), 16, &returned));
    const uint32_t second[2] = {0x3204, 2};
    ASSERT_EQ(0u, m_module->ReadData(second, 8, data.data() + 4, 8, &returned));
    EXPECT_EQ(data, (std::vector<uint32_t>{0x00002200, 0x00012200, 0x00022200, 0x00032200, 0x00003204,
                                           0x00013204}));
    const uint32_t one[2] = {0x2200, 1};
    ASSERT_EQ(0u, m_module->ReadData(one, 8, data.data(), 4, &returned));
    EXPECT_EQ(data[0], TestGlt9066Module::MemoryWord(0x2200, 4)) << "the index runs on";
    EXPECT_EQ(DDrDeviceSim::WinBufferTooSmall, m_module->ReadData(first, 8, data.data(), 8, &returned));
    EXPECT_EQ(8u, returned);
    m_module->RewindPorts();
    ASSERT_EQ(0u, m_module->ReadData(first, 8, data.data(), 16, &returned));
    EXPECT_EQ(data[0], TestGlt9066Module::MemoryWord(0x2200, 0));
    EXPECT_EQ(m_module->Reads().size(), 5u);
    EXPECT_EQ(m_module->Reads()[1], (TestGlt9066Module::Read{0x3204, 2}));
}

// A wait ends on its clock, or when another thread ends it meanwhile.
TEST_F(TestGlt9066ModuleTest, WaitsEndOnTheClockOrFromAnotherThread)
{
    ASSERT_NE(nullptr, m_module);
    m_module->ScriptWaits(2);
    EXPECT_EQ(0u, m_module->WaitForAcqEnd(10));
    EXPECT_EQ(0u, m_module->WaitForAcqEnd(10));
    EXPECT_EQ(1u, m_module->WaitForAcqEnd(10));
    EXPECT_EQ(3u, m_module->WaitsSeen());

    m_module->ScriptWaits(1000000);
    std::thread stopper([this] { m_module->End(); });
    uint32_t answer = 0;
    while (answer == 0) {
        answer = m_module->WaitForAcqEnd(10);
    }
    stopper.join();
    EXPECT_EQ(1u, answer);
}

} // namespace glt9066module_test
