#include <gtest/gtest.h>

#include "FailingAllocationsScope.h"
#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrLogicDevFPGA.h"
#include "DDrLogicDevId.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "MissingTool.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardReadGLT9006.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcInstrStateMachine.h"
#include "TRcReadDataTimer.h"
#include "TRcSqnceAddress.h"
#include "TRcWformAddress.h"
#include "TRcBoardConfGLT9006.h"
#include "TRcBoardGLT9006.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "TRcDescGLT9006.h"
#include "TRcFamilySb2.h"
#include "TRcMezzQW1006.h"
#include "TRcSimBoardVME2.h"
#include "TestIniFile.h"
#include "TestSafetyKey.h"
#include "TurkishLocale.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace glt9006_board {

// The simulated module with a scripted answer to the wait for the end of
// an acquisition.
class ScriptedModule : public TRcSimBoardVME2
{
public:
    ScriptedModule(const char* model, const UTlIniFile& ini)
        : TRcSimBoardVME2(DDrIOInterface::Get()->GetLogFile(), DDrModelList::GetModelFromName(model),
                          DDrSimOptions(), ini)
    {}
    uint32_t WaitForAcqEnd(uint32_t timeoutMs) override
    {
        return waitWord.has_value() ? *waitWord : TRcSimBoardVME2::WaitForAcqEnd(timeoutMs);
    }
    // With scripted FIFOs, word i of FIFO f holds the sample f * 0x4000 + i
    // in its upper half.
    uint32_t ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                      uint32_t* returned) override
    {
        if (!scriptedFifos) {
            return TRcSimBoardVME2::ReadData(input, inLength, output, outLength, returned);
        }
        ++fifoReads;
        if (fifoFailure != 0) {
            *returned = 0;
            return static_cast<uint32_t>(fifoFailure);
        }
        const uint32_t fifo = input[0] - TRcBoardGLT9006::FifoAddress;
        const uint32_t words = std::min(input[1], outLength / 4);
        for (uint32_t i = 0; i < words; ++i) {
            output[i] = (fifo * 0x4000 + i) << 16;
        }
        *returned = 4 * words;
        return 0;
    }

    std::optional<uint32_t> waitWord;
    bool scriptedFifos = false;
    int32_t fifoReads = 0;
    // The status scripted FIFO reads answer, without a word; 0 reads them.
    int32_t fifoFailure = 0;
};

// A GLT9006 board on its simulated module, created as a single master; the
// descriptor's channel count may be changed before the module opens.
class Glt9006Rig
{
public:
    explicit Glt9006Rig(const char* model = "R3650E668", std::optional<int8_t> channels = {},
                        const std::string& iniLines = {})
        : ini(iniLines), geoMap(ini)
    {
        TRcFamilySb2::Register();
        sim = std::make_unique<ScriptedModule>(model, ini);
        if (channels.has_value()) {
            std::array<int32_t, 128> image{};
            sim->GetDDrDescP()->CodeIntoRaw(image.data());
            image[33] = static_cast<uint8_t>(*channels);
            sim->GetDDrDescP()->DecodeFromRaw(image.data());
        }
        sim->SetNoSleep(true);
        sim->Open();
        board = std::make_unique<TRcBoardGLT9006>(*sim, ini, geoMap);
        created = board->Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1);
        if (created.GetSeverity() > 2) {
            return;
        }
        conf = std::make_unique<TRcBoardConfGLT9006>(board->GetGLT9006Desc(), ini, list);
        TRcBoard* boards[] = {board.get()};
        created.KeepWorse(TRcInstrSetup::Create(setupList, boards, 1, 0, conf.get(),
                                                UTlSetupBase::Visibility::Publish, setup));
    }
    Glt9006Rig(const Glt9006Rig&) = delete;
    Glt9006Rig& operator=(const Glt9006Rig&) = delete;
    ~Glt9006Rig()
    {
        setup.reset();
        conf.reset();
        board->Clean();
        board.reset();
        sim.reset();
        DDrIOInterface::Delete(false);
    }

    TestIniFile ini;
    DDrGeoMap geoMap;
    UTlAttrList list{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    std::unique_ptr<ScriptedModule> sim;
    std::unique_ptr<TRcBoardGLT9006> board;
    DDrStatus created;
    UTlAttrList setupList{1};
    std::unique_ptr<TRcBoardConfGLT9006> conf;
    std::unique_ptr<TRcInstrSetup> setup;
};

DDrLogicDevId Id(DDrLogicDevId::Protocol protocol, int32_t block, int32_t device, int32_t index)
{
    return DDrLogicDevId(protocol, block, device, index);
}

TEST(TRcBoardGLT9006, CreationSharesTheChannelsOverTheTwoMezzanines)
{
    struct Row
    {
        const char* model;
        int32_t perMezzanine;
    };
    for (const Row& row : {Row{"R3650E663", 0}, Row{"R3650E669", 1}, Row{"R3650E668", 2}}) {
        Glt9006Rig rig(row.model);
        ASSERT_LT(rig.created.GetSeverity(), 2) << row.model;
        TRcBoardGLT9006& board = *rig.board;
        for (int32_t index = 0; index < 2; ++index) {
            const TRcMezzQW1006* mezzanine = board.GetMezzanine(index);
            ASSERT_NE(mezzanine, nullptr);
            EXPECT_EQ(mezzanine->GetNbrChannels(), row.perMezzanine) << row.model;
            EXPECT_EQ(mezzanine->GetNbrGenChannels(), 0);
            for (int32_t channel = -1; channel < 6; ++channel) {
                const bool inside =
                    channel >= index * row.perMezzanine && channel < (index + 1) * row.perMezzanine;
                EXPECT_EQ(mezzanine->ContainsChannel(channel), inside) << row.model << " " << channel;
                EXPECT_EQ(mezzanine->GetChanDesc(channel) != nullptr, inside);
            }
        }
        for (int32_t channel = -1; channel < 6; ++channel) {
            EXPECT_EQ(board.GetChannelCntrl(channel) != nullptr,
                      channel >= 0 && channel < 2 * row.perMezzanine)
                << row.model << " " << channel;
        }
        EXPECT_NE(board.GetBoardReadP(nullptr), nullptr);
        EXPECT_NE(board.GetFpga(0), nullptr);
        EXPECT_NE(board.GetFpga(1), nullptr);
        EXPECT_NE(board.GetFlashStorage(), nullptr);
    }
}

// Counts that do not fill the two mezzanines' two slots in pairs are
// refused before any part is made.
TEST(TRcBoardGLT9006, ADescriptorWhoseChannelsDoNotFillTheMezzaninesIsRefused)
{
    for (const int8_t channels :
         {int8_t{-2}, int8_t{-1}, int8_t{1}, int8_t{3}, int8_t{5}, int8_t{6}, int8_t{8}}) {
        Glt9006Rig rig("R3650E668", channels);
        EXPECT_EQ(rig.created.GetCode(), MORVANE_ERROR_UNSUPPORTED_DEVICE) << int(channels);
        EXPECT_EQ(rig.board->GetMezzanine(0), nullptr);
        EXPECT_EQ(rig.board->GetChannelCntrl(0), nullptr);
        EXPECT_EQ(rig.board->GetTemperature(2), -1);
        EXPECT_EQ(
            rig.board->LogicDeviceIO(Id(DDrLogicDevId::PROTOCOL_FLASH, 1, 1, 1), 0, 0, nullptr, 0, 0, false)
                .GetCode(),
            MORVANE_ERROR_PARAM_STRING_INVALID);
    }
    for (const int8_t channels : {int8_t{0}, int8_t{2}, int8_t{4}}) {
        Glt9006Rig rig("R3650E668", channels);
        EXPECT_LT(rig.created.GetSeverity(), 2) << int(channels);
    }
}

// The sync-bus-4 base's answers: no lock, no CPLD word, no SAR without a
// timebase control (which no GLT9006 board has).
TEST(TRcBoardGLT9006, TheSyncBus4BaseAnswers)
{
    Glt9006Rig rig;
    TRcBoardGLT9006& board = *rig.board;
    EXPECT_EQ(board.AcqLock().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(board.AcqIsLocked());
    EXPECT_EQ(board.AcqUnlock().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    int32_t version = -1;
    EXPECT_EQ(board.GetCPLDVersion(&version).GetCode(), 0);
    EXPECT_EQ(version, 0);
    for (const char* key : {"MAINFIRMWAREFUNCTION", "mainFirmwareFunction", "MAINFIRMWAREFULLVERSION"}) {
        int32_t value = -1;
        EXPECT_EQ(board.GetInstrumentInfo(*rig.setup, nullptr, key, &value), 0) << key;
        EXPECT_EQ(value, 0) << key;
    }
    bool ready = true;
    EXPECT_EQ(board.AcqSARDataReady(&ready).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(ready);
    EXPECT_FALSE(board.HasSARSupport(false));
    EXPECT_FALSE(board.HasSARSupport(true));
    EXPECT_EQ(board.GetZKBusType(), 0);
    EXPECT_EQ(board.GetMaxNbrZkbusModules(), 1);
    EXPECT_FALSE(board.HasDdrController());
    EXPECT_EQ(board.GetAcqModeMask(), -1);
}

// A detection leaves every module of the family alone in its chain: the
// boards are compatible with none, and one module a chain is the most.
TEST(TRcBoardGLT9006, TwoModulesNeverJoin)
{
    Glt9006Rig first;
    Glt9006Rig second;
    EXPECT_FALSE(first.board->IsZKBUSCompatibleWith(second.board.get()));
    EXPECT_FALSE(first.board->IsZKBUSCompatibleWith(first.board.get()));
    // The detection cleans the boards it touched: their setups go first.
    for (Glt9006Rig* rig : {&first, &second}) {
        rig->setup.reset();
        rig->conf.reset();
    }
    DDrBoards candidates{first.board.get(), second.board.get()};
    DDrBoards connected;
    EXPECT_LT(TRcBoardZkbus4::GetZKBUS3Connected(DDrSimOptions(), candidates, connected).GetSeverity(), 2);
    EXPECT_EQ(connected, DDrBoards{first.board.get()});
    EXPECT_EQ(candidates, DDrBoards{second.board.get()});
}

TEST(TRcBoardGLT9006, FixedAnswersOfTheOperationsTheFamilyDoesNotHave)
{
    Glt9006Rig rig;
    TRcBoardGLT9006& board = *rig.board;
    bool running = true;
    EXPECT_EQ(board.AcqRunning(&running).GetCode(), 0);
    EXPECT_FALSE(running);
    bool pre = true;
    bool post = true;
    EXPECT_EQ(board.ReadState(running, pre, post).GetCode(), 0);
    EXPECT_FALSE(running || pre || post);
    int32_t segments = 0;
    EXPECT_EQ(board.ReadNbrAcquiredSegments(false, false, &segments).GetCode(), 0);
    EXPECT_EQ(segments, 1);
    for (const DDrStatus& status : {board.AcqStop(), board.CalibrateMini(), board.ResetTimeStamps(),
                                    board.WriteLookUpTable(0, 0.0, 0, 0, nullptr)}) {
        EXPECT_EQ(status.GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    }
    EXPECT_EQ(board.ReadTDCValue(0), -1);
    EXPECT_EQ(board.ReadSparSvValue(0), -1);
    EXPECT_EQ(board.NbrBytesInSegmentImage(ReadInt16), 0);
    EXPECT_EQ(board.GetTDCTimePerBin(1e9), 0.0);
    EXPECT_EQ(board.GetCalTimeEstimateFactor(), 1.0);
    EXPECT_EQ(board.GetTimebaseCntrl(), nullptr);
    EXPECT_EQ(board.GetTrigCntrl(), nullptr);
    EXPECT_EQ(board.LoadFullBefore().GetCode(), 0);
    EXPECT_EQ(board.LoadFullStart().GetCode(), 0);
    // The mezzanines report no temperature: their sensors read 0, the rest
    // of the converter sensors -1.
    EXPECT_EQ(board.GetTemperature(2), 0);
    EXPECT_EQ(board.GetTemperature(3), 0);
    for (int32_t sensor = 4; sensor <= 9; ++sensor) {
        EXPECT_EQ(board.GetTemperature(sensor), -1) << sensor;
    }
    EXPECT_EQ(board.PowerDevice(true).GetCode(), board.PowerDevice(false).GetCode());
}

TEST(TRcBoardGLT9006, DmaPermissionGivesTheDevicesLimit)
{
    Glt9006Rig rig;
    DDrDevice::DMALimitType limit = DDrDevice::DMAFrom2Words;
    DDrDevice::DMATransferSize size = -1;
    rig.board->SetDMAPermission(true);
    rig.sim->GetDMAPermission(&limit, &size);
    EXPECT_EQ(limit, DDrDevice::DMANever);
    EXPECT_EQ(size, 0);
    rig.board->SetDMAPermission(false);
    rig.sim->GetDMAPermission(&limit, &size);
    EXPECT_EQ(limit, DDrDevice::DMAAlways);
    EXPECT_EQ(size, 1);
}

// The device's state word after a wait that itself succeeded.
TEST(TRcBoardGLT9006, WaitStatesMapToStatuses)
{
    Glt9006Rig rig;
    const TRcAcqSetup& acq = rig.setup->GetAcqSetup();
    const std::pair<uint32_t, int32_t> rows[] = {{0, 0},
                                                 {1, 0},
                                                 {0xFFFFFFFF, MORVANE_ERROR_IO_READ},
                                                 {0x8000, MORVANE_ERROR_ACQ_TIMEOUT},
                                                 {0x18001, MORVANE_ERROR_ACQ_TIMEOUT}};
    for (const auto& [word, code] : rows) {
        rig.sim->waitWord = word;
        EXPECT_EQ(rig.board->WaitForAcquisitionEnd(acq, 10).GetCode(), code) << std::hex << word;
    }
}

// The information keys, in any case, their numbers read where the key puts
// them and only inside the name.
TEST(TRcBoardGLT9006, InformationKeys)
{
    Glt9006Rig rig;
    struct Row
    {
        const char* query;
        int32_t code;
        int32_t value;
    };
    const Row rows[] = {
        {"LOGDEVCONFIGNBRBLOCK1Dev1", 0, 7},
        {"logdevconfignbrblock2dev1", 0, 7},
        {"LOGDEVCONFIGNBRBLOCK3Dev1", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVCONFIGNBRBLOCK1Dev0", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVCONFIGNBRBLOCK1", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVCONFIGFLASH1Config1", 0, 4096},
        {"LOGDEVCONFIGFLASH1Config2", 0, 4096},
        {"LOGDEVCONFIGFLASH1Config3", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVCONFIGFLASH2Config1", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVCONFIGFLASH1Config", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVCONFIGNBRFLASH1", 0, 2},
        {"LOGDEVCONFIGNBRFLASH2", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVCONFIGNBRFLASH", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVDATALINKS", 0, 0},
        {"LOGDEVMBOFMEMORY", 0, 0},
        {"LOGDEVNBR1", 0, 1},
        {"LOGDEVNBR2", 0, 1},
        {"LOGDEVNBR3", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVNBR", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVTYPE1", 0, 14},
        {"logdevtype2", 0, 13},
        {"LOGDEVTYPE3", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVTYPE", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVUSERREGS3", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVHDRCPLD1Dev1", MORVANE_ERROR_NOT_SUPPORTED, 0},
        {"LOGDEVHDRBlock3Dev1", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVHDRNothing", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVHDR", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
    };
    for (const Row& row : rows) {
        int32_t value = -1;
        EXPECT_EQ(rig.board->GetInstrumentInfo(*rig.setup, nullptr, row.query, &value), row.code)
            << row.query;
        EXPECT_EQ(value, row.value) << row.query;
    }
    // The type text is tested before the type number.
    char text[256] = {};
    EXPECT_EQ(rig.board->GetInstrumentInfo(*rig.setup, nullptr, "LOGDEVTYPESTRING2", text), 0);
    EXPECT_STREQ(text, "XC4VFX100");
    EXPECT_EQ(rig.board->GetInstrumentInfo(*rig.setup, nullptr, "LOGDEVTYPESTRING1", text), 0);
    EXPECT_STREQ(text, "XC4VSX55");
    int32_t value = 0;
    EXPECT_EQ(rig.board->GetInstrumentInfo(*rig.setup, nullptr, "LOGDEVTYPESTRING", &value),
              MORVANE_ERROR_PARAM_STRING_INVALID);
}

// A program that set a Turkish locale still finds the keys written with a
// lower-case 'i'.
TEST(TRcBoardGLT9006, InformationKeysInAnyCaseInATurkishLocale)
{
    Glt9006Rig rig;
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    const struct
    {
        const char* query;
        int32_t value;
    } rows[] = {
        {"logdevconfignbrblock2dev1", 7},
        {"LogDevConfigFlash1Config2", 4096},
        {"logdevconfignbrflash1", 2},
    };
    for (const auto& row : rows) {
        int32_t value = -1;
        EXPECT_EQ(rig.board->GetInstrumentInfo(*rig.setup, nullptr, row.query, &value), 0) << row.query;
        EXPECT_EQ(value, row.value) << row.query;
    }
}

// A number beyond 32 bits in a key reads as the nearest 32-bit bound, which
// names no block, FPGA or device; its low 32 bits (1 or 2) must not.
TEST(TRcBoardGLT9006, AKeyNumberBeyondThirtyTwoBitsNamesNothing)
{
    Glt9006Rig rig;
    for (const char* query : {"LOGDEVNBR4294967297", "LOGDEVTYPE4294967298", "LOGDEVTYPESTRING4294967297",
                              "LOGDEVUSERREGS4294967297", "LOGDEVCONFIGNBRFLASH4294967297",
                              "LOGDEVCONFIGNBRBLOCK1Dev4294967297", "LOGDEVCONFIGFLASH1Config4294967298"}) {
        char value[256] = {};
        EXPECT_EQ(rig.board->GetInstrumentInfo(*rig.setup, nullptr, query, value),
                  MORVANE_ERROR_PARAM_STRING_INVALID)
            << query;
    }
}

// Flash zones and the EEPROM as logic devices: the clear of the flash's
// table wants every other argument neutral, in order; a zone transfer
// wants a count and data that exist.
TEST(TRcBoardGLT9006, LogicDeviceIOChecksItsArgumentsBeforeTheFlash)
{
    Glt9006Rig rig;
    int32_t word = 0;
    struct Row
    {
        DDrLogicDevId id;
        int32_t start;
        uint32_t count;
        int32_t* data;
        int32_t write;
        int32_t flags;
        int32_t code;
    };
    const auto flash = Id(DDrLogicDevId::PROTOCOL_FLASH, 1, 1, 1);
    const Row rows[] = {
        {flash, 1, 1, &word, 0, 4, VI_ERROR_PARAMETER3},
        {flash, 0, 1, &word, 0, 4, VI_ERROR_PARAMETER4},
        {flash, 0, 0, &word, 0, 4, VI_ERROR_PARAMETER5},
        {flash, 0, 0, nullptr, 0, 4, VI_ERROR_PARAMETER6},
        {flash, 0, 0xFFFFFFFF, &word, 0, 0, VI_ERROR_PARAMETER4},
        {flash, 0, 0x80000000, &word, 1, 0, VI_ERROR_PARAMETER4},
        {flash, 0, 4, nullptr, 0, 0, VI_ERROR_PARAMETER5},
        {flash, 0, 4, nullptr, 1, 0, VI_ERROR_PARAMETER5},
        {Id(DDrLogicDevId::PROTOCOL_FLASH, 1, 1, 3), 0, 1, &word, 0, 0, MORVANE_ERROR_PARAM_STRING_INVALID},
        {Id(DDrLogicDevId::PROTOCOL_FLASH, 2, 1, 1), 0, 1, &word, 0, 0, MORVANE_ERROR_PARAM_STRING_INVALID},
        {Id(DDrLogicDevId::PROTOCOL_EEPROM, 2, 0, 0), 0, 1, &word, 0, 0, MORVANE_ERROR_NOT_SUPPORTED},
        {Id(DDrLogicDevId::PROTOCOL_EEPROM, 1, 1, 0), 0, 1, &word, 0, 0, MORVANE_ERROR_NOT_SUPPORTED},
        {Id(DDrLogicDevId::PROTOCOL_CPLD1, 1, 1, 0), 0, 1, &word, 0, 0, MORVANE_ERROR_PARAM_STRING_INVALID},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(
            rig.board->LogicDeviceIO(row.id, row.start, row.count, row.data, row.write, row.flags, false)
                .GetCode(),
            row.code)
            << row.id.m_protocol << " " << row.count << " " << row.flags;
    }
}

// The EEPROM's writes need the service key; its reads do not.
TEST(TRcBoardGLT9006, EepromWritesAreRefusedUnderTheLock)
{
    Glt9006Rig rig;
    std::array<int32_t, 4> words{1, 2, 3, 4};
    const auto eeprom = Id(DDrLogicDevId::PROTOCOL_EEPROM, 2, 1, 0);
    EXPECT_EQ(rig.board->LogicDeviceIO(eeprom, 0, 4, words.data(), 1, 0, false).GetCode(),
              MORVANE_ERROR_NO_ACCESS);
    {
        const TestSafetyKey key;
        EXPECT_LT(rig.board->LogicDeviceIO(eeprom, 0, 4, words.data(), 1, 0, false).GetSeverity(), 2);
    }
    std::array<int32_t, 4> read{};
    EXPECT_LT(rig.board->LogicDeviceIO(eeprom, 0, 4, read.data(), 0, 0, false).GetSeverity(), 2);
    EXPECT_EQ(read, words);
}

TEST(TRcBoardGLT9006, ConfigLogicDevice)
{
    Glt9006Rig rig;
    struct Row
    {
        DDrLogicDevId id;
        const char* path;
        int32_t kind;
        int32_t code;
    };
    const Row rows[] = {
        {Id(DDrLogicDevId::PROTOCOL_FPGA, 0, 1, 0), "x.bit", 0, MORVANE_ERROR_PARAM_STRING_INVALID},
        {Id(DDrLogicDevId::PROTOCOL_FPGA, 3, 1, 0), "x.bit", 0, MORVANE_ERROR_PARAM_STRING_INVALID},
        {Id(DDrLogicDevId::PROTOCOL_FPGA, 1, 2, 0), "x.bit", 0, MORVANE_ERROR_PARAM_STRING_INVALID},
        {Id(DDrLogicDevId::PROTOCOL_FPGA, 1, 0, 0), "x.bit", 2, VI_ERROR_PARAMETER4},
        {Id(DDrLogicDevId::PROTOCOL_FLASH, 1, 1, 0), nullptr, 0, MORVANE_ERROR_PARAM_STRING_INVALID},
        {Id(DDrLogicDevId::PROTOCOL_FLASH, 1, 1, 8), nullptr, 0, MORVANE_ERROR_PARAM_STRING_INVALID},
        {Id(DDrLogicDevId::PROTOCOL_FLASH, 1, 0, 1), nullptr, 0, MORVANE_ERROR_PARAM_STRING_INVALID},
        {Id(DDrLogicDevId::PROTOCOL_FLASH, 1, 1, 1), "x.bit", 4, VI_ERROR_PARAMETER3},
        {Id(DDrLogicDevId::PROTOCOL_FLASH, 1, 1, 1), nullptr, 9, VI_ERROR_PARAMETER4},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(rig.board->ConfigLogicDevice(row.id, row.path, row.kind).GetCode(), row.code)
            << row.id.m_protocol << " " << row.id.m_block << " " << row.id.m_device << " " << row.kind;
    }
}

// A simulated module cannot load an FPGA from its flash: the FPGA does
// not claim a load that never happened.
TEST(TRcBoardGLT9006, AFailedFlashLoadLeavesTheFpgaUnmarked)
{
    Glt9006Rig rig;
    const DDrStatus status =
        rig.board->ConfigLogicDevice(Id(DDrLogicDevId::PROTOCOL_FLASH, 2, 1, 3), nullptr, 0);
    EXPECT_GT(status.GetSeverity(), 1);
    EXPECT_FALSE(rig.board->GetFpga(1)->IsProgrammedFromFlash());
}

// An FPGA marked as loaded from the flash, loaded from it again by a load
// that fails (the simulated module cannot) or runs out of memory, whichever
// of its allocations fails, may no longer hold what the flash configured:
// it no longer claims it.
TEST(TRcBoardGLT9006, AFailedFlashLoadForgetsTheFlashLoadBefore)
{
    Glt9006Rig rig;
    DDrLogicDevFPGA& fpga = *rig.board->GetFpga(1);
    const DDrLogicDevId flash = Id(DDrLogicDevId::PROTOCOL_FLASH, 2, 1, 3);
    const auto loadedFromTheFlash = [&fpga] { fpga.SetProgrammedFromFlash(2, 1); };
    loadedFromTheFlash();
    EXPECT_GT(rig.board->ConfigLogicDevice(flash, nullptr, 0).GetSeverity(), 1);
    EXPECT_FALSE(fpga.IsProgrammedFromFlash()) << "a load that fails";
    loadedFromTheFlash();
    const long failures =
        failing_allocations::EachAllocationFailing([&] { rig.board->ConfigLogicDevice(flash, nullptr, 0); },
                                                   [&](long number) {
                                                       EXPECT_FALSE(fpga.IsProgrammedFromFlash())
                                                           << "allocation " << number;
                                                       loadedFromTheFlash();
                                                   });
    EXPECT_GT(failures, 0);
}

// A missing bit file is looked for in the "FPGAPATH=" folder only by kind 3.
TEST(TRcBoardGLT9006, OnlyKind3LooksForAMissingFileInTheFirmwareFolder)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("glt9006_fw_" +
         std::to_string(static_cast<long long>(::testing::UnitTest::GetInstance()->random_seed())) + "_" +
         std::to_string(reinterpret_cast<std::uintptr_t>(&folder)));
    std::filesystem::create_directories(folder);
    {
        std::ofstream file(folder / "only_here.bit", std::ios::binary);
        file << std::string(64, '\xAA');
    }
    {
        Glt9006Rig rig("R3650E668", {}, "FPGAPATH=" + folder.string() + "\n");
        EXPECT_EQ(rig.board->ProgramFPGA(0, "only_here.bit", 0).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
        const DDrStatus retried = rig.board->ProgramFPGA(0, "only_here.bit", 3);
        EXPECT_NE(retried.GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
        EXPECT_NE(retried.GetCode(), MORVANE_ERROR_PATH_NOT_FOUND);
        // Device 0 programs both FPGAs from the same file.
        EXPECT_EQ(rig.board->ConfigLogicDevice(Id(DDrLogicDevId::PROTOCOL_FPGA, 1, 0, 0), "only_here.bit", 3)
                      .GetCode(),
                  retried.GetCode());
    }
    std::filesystem::remove_all(folder);
}

// The sample a scripted FIFO word carries.
int16_t FifoSample(int32_t fifo, int32_t word)
{
    return static_cast<int16_t>(fifo * 0x4000 + word);
}

// One channel's trace by its path, from the two FIFOs read once; a second
// read of the same acquisition takes the buffer again.
TEST(TRcBoardReadGLT9006, TracesByPathFromBothFifos)
{
    Glt9006Rig rig;
    rig.sim->scriptedFifos = true;
    auto& reader = dynamic_cast<TRcBoardReadGLT9006&>(*rig.board->GetBoardReadP(nullptr));
    struct Row
    {
        MvPath path;
        int32_t channel;
        // The FIFO and word of sample i.
        std::function<std::pair<int32_t, int32_t>(int32_t)> source;
    };
    const Row rows[] = {
        {0, 0,
         [](int32_t i) {
             return std::pair{0, 2 * i};
         }},
        {0, 1,
         [](int32_t i) {
             return std::pair{0, 2 * i + 1};
         }},
        {0, 2,
         [](int32_t i) {
             return std::pair{1, 2 * i + 1};
         }},
        {0, 3,
         [](int32_t i) {
             return std::pair{1, 2 * i};
         }},
        {1, 2,
         [](int32_t i) {
             return std::pair{0, i};
         }},
        {1, 3,
         [](int32_t i) {
             return std::pair{1, i};
         }},
        {3, 0,
         [](int32_t i) {
             return std::pair{0, i};
         }},
        {7, 1,
         [](int32_t i) {
             return std::pair{i % 2, i / 2};
         }},
        {10, 3,
         [](int32_t i) {
             return std::pair{i % 2, i / 2};
         }},
    };
    constexpr int32_t Count = 300;
    for (const Row& row : rows) {
        TRcInstrStateMachine stateMachine;
        TRcReadDataTimer timer;
        TRcWformAddress address;
        TRcChanConf conf;
        conf.path = row.path;
        std::vector<int16_t> data(Count + 8, -1);
        int8_t* first = nullptr;
        rig.sim->fifoReads = 0;
        const TRcChanDesc& channel = *rig.board->GetDigChanDesc(row.channel);
        EXPECT_EQ(reader
                      .ReadSingleSegment(*rig.setup, stateMachine, channel, conf, ReadModeStdW, ReadInt16, 0,
                                         0, 0, Count, address, data.data(),
                                         static_cast<uint32_t>(data.size() * 2), &first, timer)
                      .GetCode(),
                  0)
            << row.path << " " << row.channel;
        EXPECT_EQ(rig.sim->fifoReads, 2);
        EXPECT_EQ(first, reinterpret_cast<int8_t*>(data.data()));
        for (int32_t i = 0; i < Count; ++i) {
            const auto [fifo, word] = row.source(i);
            ASSERT_EQ(data[static_cast<size_t>(i)], FifoSample(fifo, word))
                << "path " << row.path << " channel " << row.channel << " sample " << i;
        }
        EXPECT_EQ(data[Count], -1);
        // Read again with the read mark: the FIFOs are left alone.
        stateMachine.Read();
        std::vector<int16_t> again(Count, -1);
        EXPECT_EQ(reader
                      .ReadSingleSegment(*rig.setup, stateMachine, channel, conf, ReadModeStdW, ReadInt16, 0,
                                         0, 0, Count, address, again.data(),
                                         static_cast<uint32_t>(again.size() * 2), nullptr, timer)
                      .GetCode(),
                  0);
        EXPECT_EQ(rig.sim->fifoReads, 2);
        EXPECT_TRUE(std::equal(again.begin(), again.end(), data.begin()));
    }
}

// Two modules of one instrument share its read mark: the slave's FIFOs are
// emptied by its first read of an acquisition, though the master's read set
// the mark before. Each module has a reader of its own; here both read one
// board.
TEST(TRcBoardReadGLT9006, EachModuleEmptiesItsFifosOnceAfterAStartThoughTheOtherSetTheMark)
{
    Glt9006Rig rig;
    rig.sim->scriptedFifos = true;
    auto& master = dynamic_cast<TRcBoardReadGLT9006&>(*rig.board->GetBoardReadP(nullptr));
    TRcBoardReadGLT9006 slave(&rig.board->GetDevice(), rig.board.get(), rig.list, rig.ini);
    TRcInstrStateMachine shared;
    TRcReadDataTimer timer;
    TRcChanConf conf;
    std::vector<int16_t> data(16);
    // As the instrument reads: a read that went to a reader sets the mark.
    const auto read = [&](TRcBoardReadGLT9006& reader, int32_t channel) {
        TRcWformAddress address;
        const DDrStatus status = reader.ReadSingleSegment(
            *rig.setup, shared, *rig.board->GetDigChanDesc(channel), conf, ReadModeStdW, ReadInt16, 0, 0, 0,
            static_cast<int64_t>(data.size()), address, data.data(), static_cast<uint32_t>(data.size() * 2),
            nullptr, timer);
        shared.Read();
        return status.GetCode();
    };
    shared.AcqStart();
    ASSERT_EQ(read(slave, 1), VI_SUCCESS);
    shared.AcqStart();
    rig.sim->fifoReads = 0;
    ASSERT_EQ(read(master, 0), VI_SUCCESS);
    ASSERT_EQ(rig.sim->fifoReads, 2);
    ASSERT_EQ(read(slave, 0), VI_SUCCESS);
    EXPECT_EQ(rig.sim->fifoReads, 4) << "the slave's data of this acquisition";
    ASSERT_EQ(read(slave, 2), VI_SUCCESS);
    ASSERT_EQ(read(master, 3), VI_SUCCESS);
    EXPECT_EQ(rig.sim->fifoReads, 4) << "one transfer serves each module's channels";
}

// The instrument counts an acquisition as read after a failed transfer too:
// a FIFO read that failed left the buffers without the FIFOs' words, and the
// next read of any channel answered success with what they held.
TEST(TRcBoardReadGLT9006, AFailedFifoReadServesNoLaterRead)
{
    Glt9006Rig rig;
    rig.sim->scriptedFifos = true;
    auto& reader = dynamic_cast<TRcBoardReadGLT9006&>(*rig.board->GetBoardReadP(nullptr));
    TRcInstrStateMachine stateMachine;
    stateMachine.AcqStart();
    TRcReadDataTimer timer;
    TRcChanConf conf;
    constexpr int32_t Count = 16;
    std::vector<int16_t> data(Count);
    const auto read = [&](int32_t channel) {
        std::fill(data.begin(), data.end(), int16_t{-1});
        TRcWformAddress address;
        const DDrStatus status = reader.ReadSingleSegment(
            *rig.setup, stateMachine, *rig.board->GetDigChanDesc(channel), conf, ReadModeStdW, ReadInt16, 0,
            0, 0, Count, address, data.data(), static_cast<uint32_t>(data.size() * 2), nullptr, timer);
        stateMachine.Read();
        return status;
    };
    rig.sim->fifoFailure = static_cast<int32_t>(MORVANE_ERROR_IO_READ);
    EXPECT_GE(read(0).GetSeverity(), 2);
    rig.sim->fifoFailure = 0;
    rig.sim->fifoReads = 0;
    // Path 0: channel 0 takes FIFO 0's even words, channel 1 its odd ones.
    for (const int32_t channel : {0, 1}) {
        SCOPED_TRACE(channel);
        ASSERT_EQ(read(channel).GetCode(), VI_SUCCESS);
        for (int32_t i = 0; i < Count; ++i) {
            ASSERT_EQ(data[static_cast<size_t>(i)], FifoSample(0, 2 * i + channel)) << "sample " << i;
        }
    }
    EXPECT_EQ(rig.sim->fifoReads, 2) << "one transfer after the failed one serves both channels";
}

TEST(TRcBoardReadGLT9006, APathPast10IsRefusedAfterBothFifos)
{
    Glt9006Rig rig;
    rig.sim->scriptedFifos = true;
    auto& reader = dynamic_cast<TRcBoardReadGLT9006&>(*rig.board->GetBoardReadP(nullptr));
    TRcInstrStateMachine stateMachine;
    TRcReadDataTimer timer;
    TRcWformAddress address;
    TRcChanConf conf;
    conf.path = 11;
    std::vector<int16_t> data(16);
    EXPECT_EQ(reader
                  .ReadSingleSegment(*rig.setup, stateMachine, *rig.board->GetDigChanDesc(0), conf,
                                     ReadModeStdW, ReadInt16, 0, 0, 0, 16, address, data.data(), 32, nullptr,
                                     timer)
                  .GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(rig.sim->fifoReads, 2);
    // A trace longer than a FIFO meets the buffer's bound; one longer than
    // the caller's array is cut to it.
    std::vector<int16_t> large(9000, -1);
    conf.path = 1;
    EXPECT_EQ(reader
                  .ReadSingleSegment(*rig.setup, stateMachine, *rig.board->GetDigChanDesc(2), conf,
                                     ReadModeStdW, ReadInt16, 0, 0, 0, 9000, address, large.data(), 9000 * 2,
                                     nullptr, timer)
                  .GetCode(),
              MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(reader
                  .ReadSingleSegment(*rig.setup, stateMachine, *rig.board->GetDigChanDesc(2), conf,
                                     ReadModeStdW, ReadInt16, 0, 0, 0, 9000, address, large.data(), 100,
                                     nullptr, timer)
                  .GetCode(),
              0);
    EXPECT_EQ(large[49], FifoSample(0, 49));
    EXPECT_EQ(large[50], -1);
    TRcSqnceAddress sequence;
    EXPECT_EQ(reader
                  .ReadMultiSegment(*rig.setup, stateMachine, *rig.board->GetDigChanDesc(0), conf,
                                    ReadModeSeqW, ReadInt16, 0, 0, 1, sequence, data.data(), 32, nullptr,
                                    timer)
                  .GetCode(),
              MORVANE_ERROR_READMODE);
    address.m_segment = 5;
    EXPECT_EQ(reader.ReadDescStd(*rig.setup, stateMachine, 0, 0, address).GetCode(), 0);
    EXPECT_TRUE(address.m_valid);
    EXPECT_EQ(address.m_segment, 0);
    EXPECT_EQ(reader.GetNativeSampleType(*rig.setup, *rig.board->GetDigChanDesc(0), ReadModeStdW), ReadInt16);
}

} // namespace glt9006_board

namespace glt9006_conf {

using glt9006_board::Glt9006Rig;

constexpr UTlVar::Status Coherent = UTlVar::Status::Coherent;

// The converters of a channel by its path, as the configuration lays them
// out: position on the board, in the trace, and the stream's first signal.
struct Layout
{
    int32_t adcs;
    std::vector<std::array<int32_t, 3>> converters;
};

Layout LayoutOf(MvPath path, int32_t p)
{
    if (path == 0) {
        return {1, {{2 * p, 0, p}}};
    }
    if (path >= 1 && path <= 6) {
        return {2, {{2 * p, 0, p}, {2 * p + 1, 1, p + 1}}};
    }
    if (path >= 7 && path <= 10) {
        return {4, {{0, 0, 0}, {1, 2, 2}, {2, 1, 1}, {3, 3, 3}}};
    }
    return {0, {}};
}

void ExpectLayout(const TRcChanConf& conf, const TRcChanDesc& channel)
{
    const Layout layout = LayoutOf(conf.path, channel.GetPhysicalPosition());
    ASSERT_EQ(conf.nbrAdc, layout.adcs) << "path " << conf.path;
    for (int32_t adc = 0; adc < TRcChanConf::MaxAdcs; ++adc) {
        const bool used = adc < layout.adcs;
        const auto at = static_cast<size_t>(adc);
        EXPECT_EQ(conf.adcPosOnBoard[adc], used ? layout.converters[at][0] : -1) << conf.path << " " << adc;
        EXPECT_EQ(conf.adcPosInTrace[adc], used ? layout.converters[at][1] : -1) << conf.path << " " << adc;
        EXPECT_EQ(conf.adcTor[adc], used ? 1 : -1);
        EXPECT_EQ(conf.adcTorData[adc][0], used ? layout.converters[at][2] : -1);
        EXPECT_EQ(conf.adcTorData[adc][1], -1);
    }
    EXPECT_EQ(conf.intChan, channel.GetIntChanNbr());
    EXPECT_EQ(conf.userChan, channel.GetUserChanNbr());
    EXPECT_EQ(conf.delayCase, 0);
}

TEST(TRcBoardConfGLT9006, BeforeAnyPreparation)
{
    Glt9006Rig rig;
    EXPECT_EQ(rig.conf->GetDelayCase(), -100);
    EXPECT_EQ(rig.conf->GetADCSampleRate(), 0.0);
    EXPECT_FALSE(rig.conf->GetIsValid());
    double published = -1.0;
    EXPECT_EQ(rig.list.GetAttrDouble(0, "adcSampRate", &published).GetCode(), 0);
    EXPECT_EQ(published, 0.0);
    EXPECT_EQ(rig.conf->GetTorInputMode(), 4);
    EXPECT_EQ(rig.conf->GetTorSlaveMode(), 1);
    EXPECT_EQ(rig.conf->GetTorTDCSynchro(), -1);
    EXPECT_EQ(rig.conf->GetNbrSignalsPerTOR(), -1);
    EXPECT_FALSE(rig.conf->GetUseTDC());
    rig.conf->SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveOneAdc);
    EXPECT_TRUE(rig.conf->GetIsCalibrationConfig());
    // Past the list's end the last entry stands.
    EXPECT_EQ(rig.conf->GetExtCkScale(2, 5).reserved4, 4);
    EXPECT_EQ(rig.conf->GetExtCkScale(9, 0).reserved3, 4);
}

// Each combination the module offers: its combine factor's interleave and
// delay case, the converter rate a share of the sampling rate, and every
// channel's converters by its path.
TEST(TRcBoardConfGLT9006, PreparationByCombineFactor)
{
    Glt9006Rig rig;
    TRcInstrSetup& setup = *rig.setup;
    TRcLUVSetup& luv = setup.GetLUVSetup();
    TRcTbSetup& tb = *setup.GetTbSetup();
    const int32_t interleaves[] = {1, 2, 4};
    for (const int32_t converters : {1, 2, 4}) {
        ASSERT_LT(luv.SetChannelCombination(converters, 1).GetSeverity(), 2) << converters;
        TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyAtStart;
        setup.Update(false, false, true, apply);
        const MvCombineFactor factor = tb.GetCombineFactor(Coherent);
        ASSERT_EQ(factor, converters == 1 ? 0 : converters == 2 ? 1 : 2) << converters;
        ASSERT_EQ(rig.conf->PrepareBoardConf(luv, tb, setup.GetTrigSetup(), setup.GetAcqSetup()).GetCode(),
                  0);
        EXPECT_TRUE(rig.conf->GetIsValid());
        EXPECT_EQ(rig.conf->GetInterleaveFactor(), interleaves[factor]) << converters;
        EXPECT_EQ(rig.conf->GetDelayCase(), factor + 2) << converters;
        EXPECT_DOUBLE_EQ(rig.conf->GetADCSampleRate(), tb.GetExtCkSampFreq(Coherent) / interleaves[factor]);
        EXPECT_EQ(rig.conf->GetTORSampleRate(), rig.conf->GetADCSampleRate());
        for (int32_t channel = 0; channel < 4; ++channel) {
            const TRcChanDesc& desc = *rig.board->GetDigChanDesc(channel);
            const TRcChanConf conf = rig.conf->GetChanConf(luv, tb, desc);
            EXPECT_DOUBLE_EQ(conf.sampleRate, 1.0 / tb.GetSampInterval(Coherent));
            EXPECT_EQ(conf.adcSampleRate, rig.conf->GetADCSampleRate());
            ExpectLayout(conf, desc);
        }
    }
}

TEST(TRcBoardConfGLT9006, RealSamplesCountGroupsByChannel)
{
    for (const auto& [model, channels] : {std::pair{"R3650E668", 4}, {"R3650E669", 2}, {"R3650E663", 1}}) {
        Glt9006Rig rig(model);
        uint64_t groups = 0;
        uint64_t real = 0;
        uint64_t stop = 9;
        uint64_t reserved = 9;
        uint64_t maxNominal = 0;
        ASSERT_EQ(rig.conf
                      ->RealNbrSamples(1001, 1e-9, 1, 1, 1, 0.0, TRcTbSetup::MemoryUsage(0), &groups, &real,
                                       &stop, &reserved, &maxNominal)
                      .GetCode(),
                  0);
        EXPECT_EQ(groups, 1001u / static_cast<uint64_t>(channels)) << model;
        EXPECT_EQ(real, 1001u);
        EXPECT_EQ(maxNominal, 1001u);
        EXPECT_EQ(stop, 0u);
        EXPECT_EQ(reserved, 0u);
    }
}

} // namespace glt9006_conf
