#include "DDrIOInterface.h"
#include "DDrLogicDevEEPROM_SPI.h"
#include "DDrLogicDevEEPROM_SPI_GLT.h"
#include "DDrLogicDevEEPROM_SPI_KX826.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TestSafetyKey.h"
#include "TestSimBoard.h"
#include "UTlAttrList.h"
#include "UTlIniFile.h"
#include "TRcDescTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace spi_eeprom_simulated_test {

// The EEPROMs of a simulated module, reached through the simulated device's
// own register set. A simulated device serves no block write.
class SpiEepromSimulatedTest : public testing::Test
{
protected:
    SpiEepromSimulatedTest()
        : ini("spi-eeprom-simulated.ini", nullptr),
          board(DDrIOInterface::Get()->GetLogFile(), DDrModelList::GetModel(1), DDrSimOptions(), ini)
    {
        EXPECT_LE(board.Open().GetSeverity(), 1);
    }

    TestSafetyKey key;
    UTlIniFile ini;
    TestSimBoard board;
};

TEST_F(SpiEepromSimulatedTest, TheSpiEepromIsWrittenVerifiedAndReadBack)
{
    DDrLogicDevEEPROM_SPI eeprom(0, DDrLogicDevEEPROM_SPI::Standard32K, &board.GetControl());
    const std::vector<int32_t> values{0x01020304, static_cast<int32_t>(0xA0B0C0D0), -1};
    ASSERT_EQ(eeprom.Write(15, 3, 32, DDrLogicDevEEPROM_SPI::Verify{1}, values.data()), VI_SUCCESS);
    EXPECT_EQ(board.spiEeprom.WriteCycles().size(), 2u) << "one chunk per page";
    EXPECT_EQ(board.spiEeprom.Byte(60), 0x01);
    EXPECT_EQ(board.spiEeprom.Byte(71), 0xFF);
    std::vector<int32_t> back(values.size(), 0);
    ASSERT_EQ(eeprom.Read(15, 3, 32, back.data()), VI_SUCCESS);
    EXPECT_EQ(back, values);
    uint32_t block[1] = {};
    EXPECT_EQ(board.Write(block, DDrLogicDevEEPROM_SPI::RegisterAddress, 1, 0), MORVANE_ERROR_NOT_SUPPORTED)
        << "the device's own block writes stay unsupported";
}

TEST_F(SpiEepromSimulatedTest, TheBridgeSpiEepromIsWrittenAndReadBack)
{
    UTlAttrList attributes(1);
    HW_Control control(board, 1, nullptr);
    DDrLogicDevEEPROM_SPI_KX826 eeprom(attributes, &control);
    const std::vector<int32_t> values{0x01020304, static_cast<int32_t>(0xCAFEBABE)};
    ASSERT_EQ(eeprom.PutConf(values.data(), 2), VI_SUCCESS);
    std::vector<int32_t> back(values.size(), 0);
    ASSERT_EQ(eeprom.GetConf(back.data(), 2), VI_SUCCESS);
    EXPECT_EQ(back, values);
    EXPECT_EQ(board.bridgeEeprom.Byte(4), 0xCA);
}

// Without a board-library window a simulated module answers as an FRT9566
// EEPROM without record, and its writes succeed.
TEST_F(SpiEepromSimulatedTest, ASimulatedModuleWithoutWindowKeepsNoGainsOrOffsets)
{
    RcImage image = RcDigitizerImage();
    const std::unique_ptr<TRcDesc> desc = RcDecoded(image.Field(78, 8, 8, 6));
    UTlAttrList attributes(1);
    HW_Control control(board, 1, nullptr);
    DDrLogicDevEEPROM_SPI_GLT eeprom(attributes, &control, *desc, 2);
    std::vector<int32_t> values(8, -1);
    EXPECT_EQ(eeprom.ReadADCGainOffset(8, values.data()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(values, std::vector<int32_t>(8, 0));
    const std::vector<int32_t> written{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(eeprom.WriteADCGainOffset(8, written.data()).GetCode(), VI_SUCCESS)
        << "a simulated module never reports a difference";
}

} // namespace spi_eeprom_simulated_test
