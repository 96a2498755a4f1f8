// Simulated GLT9066 modules (FRT3066, FRT1066, FRT9566, QNT8677) driven only
// through the C interface, their FPGAs programmed from the bit files of the
// driver folder: every acquisition engine of each model acquires and reads
// in codes and volts; mezzanine I/O, look-up polynomials, FIR filter, ADC
// delays and the flash's answers; calibrations, and the calibration stored
// in the second EEPROM and loaded from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "MorvnReadRecord.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvDrvSafetyLock.h"
#include "MvStatusCodes.h"
#include "TRcBoardGLT9066.h"
#include "TRcSimChanDig.h"
#include "TestGlt9066Module.h"
#include "TestMorvnCalibration.h"

namespace glt9066_e2e {

constexpr ViInt32 Samples = 1000;
// The words of one mezzanine-I/O converter's block.
constexpr ViInt32 MezzIOAcqSize = 8192;
// The serialized calibration's first word in the second EEPROM and its
// board record's tag.
constexpr ViInt32 CalibrationWord = 32;
constexpr ViInt32 BoardRecordTag = static_cast<ViInt32>(0xE0000001);

// The calibration fixture whose driver folder also holds the family's bit
// files under "FPGAPATH=": a simulated FPGA takes a stream that starts with
// four 0xFF bytes. The simulated inputs draw no noise, so that two reads of
// one acquisition return the same samples.
class MorvnGLT9066EndToEnd : public TestMorvnCalibration<TRcBoardGLT9066>
{
protected:
    void SetUp() override
    {
        TestMorvnCalibration<TRcBoardGLT9066>::SetUp();
        m_random = TRcSimChanDig::SetRandomSource([] { return int{TRcSimChanDig::NoNoise}; });
        const std::string firmware = m_folder.Path() + "/fw";
        std::filesystem::create_directories(firmware);
        for (const char* family : {"FRT3066_FRT1066_FRT9566", "QNT8677"}) {
            for (const char* fpga : {"1", "2"}) {
                std::ofstream(firmware + "/" + family + "FPGA" + fpga + ".bit", std::ios::binary)
                    << std::string(4, '\xFF') << std::string(996, 'Z');
            }
        }
        std::ofstream(m_folder.Path() + "/MvDrv4.ini")
            << "CALPATH=" << m_folder.Path() << "\nFPGAPATH=" << firmware << "\n";
    }

    void TearDown() override
    {
        TestMorvnCalibration<TRcBoardGLT9066>::TearDown();
        if (m_keyGiven) {
            ToggleLock();
        }
        TRcSimChanDig::SetRandomSource(m_random);
    }

    // One record acquired and waited for; the samples it keeps.
    void AcquireOne(ViInt32* kept) const
    {
        ASSERT_LE(MorvnD1_configMemory(m_handle, Samples, 1), MORVANE_WARN_SETUP_ADAPTED);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(m_handle));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
        ViInt32 segments = 0;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getMemory(m_handle, kept, &segments));
        ASSERT_GT(*kept, 0);
    }

    // The service key given to the safety lock, taken back at the end.
    void GiveKey()
    {
        ToggleLock();
        m_keyGiven = !m_keyGiven;
    }

    // That many words of the second EEPROM from a word address.
    std::vector<ViInt32> EepromWords(ViInt32 address, ViInt32 count) const
    {
        std::string eeprom = "EEPROM2DEV1";
        std::vector<ViInt32> words(static_cast<size_t>(count));
        EXPECT_EQ(VI_SUCCESS,
                  MorvnD1_logicDeviceIO(m_handle, eeprom.data(), address, count, words.data(), 0, 0));
        return words;
    }

private:
    static void ToggleLock()
    {
        ViInt32 key = 0;
        Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &key);
    }

    TRcSimChanDig::RandomSource m_random = nullptr;
    bool m_keyGiven = false;
};

struct Engine
{
    const char* resource;
    ViInt32 mode;
    ViInt32 flags;
    bool volts;
};

// Mode 0 is the KX858 instrument's engine; 8 the DDR2 memory, 9 the
// internal FPGA memory; 11 the QW1066 FIFOs, once (option 12) or
// continuously (13; the FRT9566, whose converters are not interleaved, has
// no single FIFO). Modes 9 and 11 are read in codes only. Each engine
// acquires twice on one setup.
TEST_F(MorvnGLT9066EndToEnd, EveryEngineOfEachModelReadsCodesAndVoltsThatAgree)
{
    const Engine engines[] = {
        {"PCI::FRT3066", 0, 0, true},    {"PCI::FRT3066", 8, 0, true},    {"PCI::FRT3066", 9, 0, false},
        {"PCI::FRT1066", 0, 0, true},    {"PCI::FRT1066", 11, 12, false}, {"PCI::FRT1066", 11, 13, false},
        {"PCI::FRT9566", 11, 13, false}, {"PCI::QNT8677", 0, 0, true},
    };
    for (const Engine& engine : engines) {
        SCOPED_TRACE(testing::Message()
                     << engine.resource << " mode " << engine.mode << " option " << engine.flags);
        Close();
        ASSERT_NO_FATAL_FAILURE(Open(engine.resource));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(m_handle, engine.mode, 0, engine.flags));
        ViInt32 channels = 0;
        ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(m_handle, &channels));
        for (int run = 0; run < 2; ++run) {
            ViInt32 kept = 0;
            ASSERT_NO_FATAL_FAILURE(AcquireOne(&kept));
            for (ViInt32 channel = 1; channel <= channels; ++channel) {
                if (engine.volts) {
                    ASSERT_NO_FATAL_FAILURE(ExpectCodesAndVoltsAgree(m_handle, channel, kept)) << channel;
                    continue;
                }
                std::vector<ViInt16> codes(static_cast<size_t>(kept) + 64);
                MvDataDescriptor descriptor{};
                ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(m_handle, channel, ReadInt16, kept, codes, descriptor));
                EXPECT_EQ(kept, descriptor.nbrReturnedSamples);
                std::vector<ViReal64> volts(static_cast<size_t>(kept));
                EXPECT_EQ(MORVANE_ERROR_DATATYPE,
                          MorvnReadRecord(m_handle, channel, ReadReal64, kept, volts, descriptor));
            }
        }
    }
}

// Random full scales and offsets of the range lists: the volts of every
// channel are its codes times the gain less the offset, and that offset is
// the one the channel reports.
TEST_F(MorvnGLT9066EndToEnd, CodesAndVoltsAgreeOnRandomVerticalSettings)
{
    const double fullScales[] = {0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0};
    std::mt19937 random(9066);
    for (const char* resource : {"PCI::FRT3066", "PCI::QNT8677"}) {
        Close();
        ASSERT_NO_FATAL_FAILURE(Open(resource));
        ViInt32 channels = 0;
        ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(m_handle, &channels));
        for (int32_t trial = 0; trial < 10; ++trial) {
            SCOPED_TRACE(testing::Message() << resource << " trial " << trial);
            for (ViInt32 channel = 1; channel <= channels; ++channel) {
                const double fullScale = fullScales[std::uniform_int_distribution<size_t>(0, 6)(random)];
                const double offset = std::uniform_real_distribution<double>(-fullScale, fullScale)(random);
                ASSERT_LE(MorvnD1_configVertical(m_handle, channel, fullScale, offset, 3, 0),
                          MORVANE_WARN_SETUP_ADAPTED);
            }
            ViInt32 kept = 0;
            ASSERT_NO_FATAL_FAILURE(AcquireOne(&kept));
            for (ViInt32 channel = 1; channel <= channels; ++channel) {
                ASSERT_NO_FATAL_FAILURE(ExpectCodesAndVoltsAgree(m_handle, channel, kept)) << channel;
                ViReal64 fullScale = 0.0;
                ViReal64 offset = 0.0;
                ViInt32 coupling = 0;
                ViInt32 bandwidth = 0;
                ASSERT_EQ(VI_SUCCESS,
                          MorvnD1_getVertical(m_handle, channel, &fullScale, &offset, &coupling, &bandwidth));
                std::vector<ViReal64> volts(static_cast<size_t>(kept));
                MvDataDescriptor descriptor{};
                ASSERT_EQ(VI_SUCCESS,
                          MorvnReadRecord(m_handle, channel, ReadReal64, kept, volts, descriptor));
                EXPECT_EQ(offset, descriptor.vOffset) << channel;
            }
        }
    }
}

// The mezzanine I/O's arguments are checked in order; it reads once its
// acquisition mode is on and something runs, or, under forced clocks, starts
// and stops the clocks itself while acquisitions and calibrations are
// refused.
TEST_F(MorvnGLT9066EndToEnd, MezzanineIOReadsUnderForcedClocksAndRefusesBadRequests)
{
    ASSERT_NO_FATAL_FAILURE(Open("PCI::FRT1066"));
    std::vector<ViInt32> buffer(2 * MezzIOAcqSize + 2);
    ViInt32* values = buffer.data();
    struct Request
    {
        const char* device;
        ViInt32 registerId;
        ViInt32 count;
        ViInt32* buffer;
        ViInt32 readWrite;
        ViInt32 modifier;
        ViStatus expected;
    };
    const auto run = [this](const Request& request) {
        std::string device = request.device;
        EXPECT_EQ(request.expected,
                  MorvnD1_logicDeviceIO(m_handle, device.data(), request.registerId, request.count,
                                        request.buffer, request.readWrite, request.modifier))
            << std::hex << request.device << " " << request.registerId << " " << request.count << " "
            << request.readWrite << " " << request.modifier;
    };
    const Request refusals[] = {
        {"MezzIO1", 1, 0, values, 0, 0, VI_ERROR_PARAMETER3},
        {"MezzIO1", 0, -1, values, 0, 0, VI_ERROR_PARAMETER4},
        {"MezzIO1", 0, MezzIOAcqSize + 1, values, 0, 0, VI_ERROR_PARAMETER4},
        {"MezzIO1ADC1ADC2", 0, 1, values, 0, 0, VI_ERROR_PARAMETER4},
        {"MezzIO1", 0, 0, nullptr, 0, 0, VI_ERROR_PARAMETER5},
        {"MezzIO1", 0, 0, values, 1, 0, VI_ERROR_PARAMETER6},
        {"MezzIO1", 0, 0, values, 0, 1, VI_ERROR_PARAMETER7},
        {"MezzIO1", 0, 0, values, 0, 0, MORVANE_ERROR_SETUP_NOT_AVAILABLE},
    };
    for (const Request& refusal : refusals) {
        run(refusal);
    }

    ASSERT_EQ(VI_SUCCESS, Morvn_setAttributeLong(m_handle, 0, "mezzIOAcqMode", 1));
    run({"MezzIO1", 0, 0, values, 0, 0, MORVANE_ERROR_INSTRUMENT_STOPPED});
    // The clocks are offered to the mezzanine I/O in its own acquisition mode.
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(m_handle, 10, 0, 0));
    ASSERT_EQ(VI_SUCCESS, Morvn_setAttributeLong(m_handle, 0, "mezzIOClock", 1));
    EXPECT_EQ(MORVANE_ERROR_MEZZIO_IN_USE, MorvnD1_acquire(m_handle));
    EXPECT_EQ(MORVANE_ERROR_MEZZIO_IN_USE, MorvnD1_calibrateEx(m_handle, 0, 0, 0));
    run({"MezzIO1", 0, 0, values, 0, 0, VI_SUCCESS});
    run({"MezzIO1", 0, MezzIOAcqSize, values, 0, static_cast<ViInt32>(0x80000000), VI_SUCCESS});
    run({"MezzIO1ADC1ADC2", 0, 2 * MezzIOAcqSize, values, 0, 0, VI_SUCCESS});
    run({"MezzIO1ADC1ADC2", 0, 2 * MezzIOAcqSize + 2, values, 0, 0, VI_ERROR_PARAMETER4});
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, MorvnD1_waitForEndOfAcquisition(m_handle, 0))
        << "each read stopped the clocks it started";

    // Back in mode 0 the forced clock is no longer offered: it falls back.
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(m_handle, 0, 0, 0));
    ASSERT_LE(Morvn_setAttributeLong(m_handle, 0, "mezzIOClock", 0), MORVANE_WARN_SETUP_ADAPTED);
    ViInt32 kept = 0;
    ASSERT_NO_FATAL_FAILURE(AcquireOne(&kept));
}

// The look-up polynomials go through the internal real-valued entry only
// (the sixth to eighth arguments: size in bytes, direction, flags), written
// once the key is given and read back; the FIR filter and the ADC delays
// load into the converters; the flash answers its size questions and keeps
// its zones from writes under the lock.
TEST_F(MorvnGLT9066EndToEnd, LookUpPolynomialsFirFilterDelaysAndFlashThroughTheServiceEntries)
{
    ASSERT_NO_FATAL_FAILURE(Open("PCI::FRT1066"));
    std::string polynomial = "EEPROM2Dev1LookUpPolynom1";
    ViReal32 coefficients[10] = {0.5f, 1.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.125f};
    ViInt32 asLongs[10] = {};
    EXPECT_EQ(MORVANE_ERROR_NO_ACCESS,
              MorvnD1_logicDeviceIO(m_handle, polynomial.data(), 0, 10, asLongs, 1, 0));
    EXPECT_EQ(MORVANE_ERROR_NO_ACCESS,
              Morvn_internalDeviceIoReal32(m_handle, polynomial.data(), 0, 10, coefficients, 40, 1, 0));
    GiveKey();
    EXPECT_EQ(VI_ERROR_PARAMETER6,
              Morvn_internalDeviceIoReal32(m_handle, polynomial.data(), 0, 10, coefficients, 39, 1, 0));
    EXPECT_EQ(VI_ERROR_PARAMETER8,
              Morvn_internalDeviceIoReal32(m_handle, polynomial.data(), 0, 10, coefficients, 40, 1, 1));
    ASSERT_EQ(VI_SUCCESS,
              Morvn_internalDeviceIoReal32(m_handle, polynomial.data(), 0, 10, coefficients, 40, 1, 0));
    ViReal32 read[10] = {};
    ASSERT_EQ(VI_SUCCESS, Morvn_internalDeviceIoReal32(m_handle, polynomial.data(), 0, 10, read, 40, 0, 0));
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(coefficients[k], read[k]) << k;
    }
    const std::vector<ViInt32> stored = EepromWords(42 + 11, 11);
    EXPECT_EQ(static_cast<ViInt32>(0xE0060001), stored[0]);
    EXPECT_EQ(std::bit_cast<ViInt32>(coefficients[9]), stored[10]);

    std::vector<ViInt32> fir(164, 3);
    std::string firFilter = "FIRFILTER";
    std::string delays = "ADCDELAYS";
    EXPECT_EQ(VI_SUCCESS, MorvnD1_logicDeviceIO(m_handle, firFilter.data(), 0, 164, fir.data(), 1, 0));
    EXPECT_EQ(VI_ERROR_PARAMETER4,
              MorvnD1_logicDeviceIO(m_handle, firFilter.data(), 0, 163, fir.data(), 1, 0));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_logicDeviceIO(m_handle, delays.data(), 0, 4, fir.data(), 1, 0));
    EXPECT_EQ(VI_ERROR_PARAMETER7, MorvnD1_logicDeviceIO(m_handle, delays.data(), 0, 4, fir.data(), 1, 1));

    struct Info
    {
        const char* name;
        ViInt32 expected;
    };
    for (const Info& info : {Info{"LOGDEVCONFIGNBRBLOCK1DEV1", 7}, Info{"logdevconfignbrflash1", 2},
                             Info{"LOGDEVCONFIGFLASH1CONFIG1", 4096}}) {
        ViInt32 value = 0;
        EXPECT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(m_handle, info.name, &value)) << info.name;
        EXPECT_EQ(info.expected, value) << info.name;
    }
    GiveKey();
    std::string zone = "FLASH1DEV1CONFIG1";
    std::vector<ViInt32> words(4096, 0x5A5A5A5A);
    EXPECT_EQ(MORVANE_ERROR_NO_ACCESS,
              MorvnD1_logicDeviceIO(m_handle, zone.data(), 0, 4096, words.data(), 1, 0));
    ViInt32 kept = 0;
    ASSERT_NO_FATAL_FAILURE(AcquireOne(&kept));
}

// Every calibration type of an FRT3066 runs, 3 excepted; type 9 stores the
// calibration into the second EEPROM only once the key is given (under the
// lock it is refused: the EEPROM stays blank and a load finds nothing), and
// type 7 loads it again.
TEST_F(MorvnGLT9066EndToEnd, FRT3066CalibratesAndStoresItsCalibrationOnlyWithTheKey)
{
    ASSERT_NO_FATAL_FAILURE(Open("PCI::FRT3066"));
    for (const ViInt32 type : {0, 1, 2, 4, 5}) {
        EXPECT_EQ(VI_SUCCESS, MorvnD1_calibrateEx(m_handle, type, 0, 0)) << type;
    }
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, MorvnD1_calibrateEx(m_handle, 3, 0, 0));

    EXPECT_EQ(MORVANE_ERROR_NO_ACCESS, MorvnD1_calibrateEx(m_handle, 9, 0, 0));
    EXPECT_EQ(std::vector<ViInt32>(30, -1), EepromWords(CalibrationWord, 30));
    EXPECT_EQ(MORVANE_ERROR_EEPROM2_DATA_INVALID, MorvnD1_calibrateEx(m_handle, 7, 0, 0));

    GiveKey();
    ASSERT_EQ(VI_SUCCESS, MorvnD1_calibrateEx(m_handle, 9, 0, 0));
    // A board record, then one record of five words per channel.
    const std::vector<ViInt32> block = EepromWords(CalibrationWord, 30);
    EXPECT_EQ(BoardRecordTag, block[0]);
    EXPECT_EQ(static_cast<ViInt32>(0xE0020001), block[10]);
    EXPECT_EQ(static_cast<ViInt32>(0xE0020001), block[15]);
    EXPECT_EQ(std::vector<ViInt32>(10, -1), std::vector<ViInt32>(block.begin() + 20, block.end()));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_calibrateEx(m_handle, 7, 0, 0));
}

} // namespace glt9066_e2e

namespace glt9066_e2e {

// The recording module entered in place of the simulated board, and put
// back after: a record of each channel in modes 9 and 8 is one transfer of
// half as many words from the port of its memory, the PROC FPGA's data port
// or the COMM FPGA's indirect DDR2 port, whose words hold the port and
// their index; its samples are those words' halves, low half first. In mode
// 11 one transfer of both FIFOs serves the four channels of an FRT1066.
TEST_F(MorvnGLT9066EndToEnd, TheRecordingModuleReadsEqualTheWordMapOfItsPorts)
{
    constexpr uint32_t ProcDataPort = 0x2000;
    constexpr uint32_t CommIndirectPort = 0x2404;
    std::optional<TestGlt9066Module::Registration> registration(std::in_place);
    ASSERT_NO_FATAL_FAILURE(Open("PCI::FRT3066"));
    TestGlt9066Module* module = TestGlt9066Module::Registration::Last();
    ASSERT_NE(nullptr, module);
    ASSERT_EQ(module, m_board->GetSimBoard());
    for (const auto& [mode, port] : {std::pair{9, ProcDataPort}, std::pair{8, CommIndirectPort}}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(m_handle, mode, 0, 0));
        ViInt32 kept = 0;
        ASSERT_NO_FATAL_FAILURE(AcquireOne(&kept));
        for (ViInt32 channel = 1; channel <= 2; ++channel) {
            module->ClearRecords();
            module->RewindPorts();
            std::vector<ViInt16> codes(static_cast<size_t>(kept) + 64);
            MvDataDescriptor descriptor{};
            ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(m_handle, channel, ReadInt16, kept, codes, descriptor));
            ASSERT_EQ(kept, descriptor.nbrReturnedSamples);
            const auto words = static_cast<uint32_t>(kept / 2);
            EXPECT_EQ(module->Reads(), (std::vector<TestGlt9066Module::Read>{{port, words}})) << channel;
            std::vector<ViInt16> expected;
            for (uint32_t k = 0; k < words; ++k) {
                const uint32_t word = TestGlt9066Module::MemoryWord(port, k);
                expected.push_back(static_cast<ViInt16>(word & 0xFFFF));
                expected.push_back(static_cast<ViInt16>(word >> 16));
            }
            const auto first = codes.begin() + descriptor.indexFirstPoint;
            EXPECT_EQ(expected, std::vector<ViInt16>(first, first + kept)) << channel;
        }
    }

    Close();
    ASSERT_NO_FATAL_FAILURE(Open("PCI::FRT1066"));
    module = TestGlt9066Module::Registration::Last();
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(m_handle, 11, 0, 12));
    ViInt32 kept = 0;
    ASSERT_NO_FATAL_FAILURE(AcquireOne(&kept));
    module->ClearRecords();
    for (ViInt32 channel = 1; channel <= 4; ++channel) {
        std::vector<ViInt16> codes(static_cast<size_t>(kept) + 64);
        MvDataDescriptor descriptor{};
        ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(m_handle, channel, ReadInt16, kept, codes, descriptor));
    }
    const std::vector<TestGlt9066Module::Read> reads = module->Reads();
    ASSERT_EQ(2u, reads.size()) << "one transfer of each FIFO";
    EXPECT_EQ(8192u, reads[0].words);
    EXPECT_EQ(8192u, reads[1].words);

    registration.reset();
    Close();
    ASSERT_NO_FATAL_FAILURE(Open("PCI::FRT1066"));
    EXPECT_EQ(nullptr, dynamic_cast<TestGlt9066Module*>(m_board->GetSimBoard()))
        << "the simulated board is back";
}

// A FRT1066 reads a channel by the configuration of its combination, from
// its QW1066 memory controllers (mode 0) or its FIFOs (mode 11): one
// converter's samples lie in every other word of its buffer, two
// converters' in every word of one buffer, and four converters' alternate
// between the buffers. The recording module answers each transfer with the
// words' running index in the high half, so every sample shows the word it
// came from. A read from within the record returns that part of the whole
// record.
TEST_F(MorvnGLT9066EndToEnd, FRT1066ReadsEachCombinationByItsConfiguration)
{
    struct Case
    {
        ViInt32 mode;
        ViInt32 option;
        ViInt32 converters;
        // From one sample to the next of its buffer.
        ViInt32 step;
        // Samples read in turn from each buffer.
        ViInt32 interleave;
    };
    constexpr Case Cases[] = {{0, 0, 1, 2, 1},   {0, 0, 2, 1, 1},   {0, 0, 4, 1, 2},
                              {11, 12, 1, 2, 1}, {11, 12, 2, 1, 1}, {11, 12, 4, 1, 2}};
    constexpr ViInt32 Record = 256;
    constexpr ViInt32 First = 135;
    const TestGlt9066Module::Registration registration;
    for (const Case& test : Cases) {
        SCOPED_TRACE(testing::Message() << "mode " << test.mode << ", " << test.converters << " converters");
        Close();
        ASSERT_NO_FATAL_FAILURE(Open("PCI::FRT1066"));
        TestGlt9066Module* module = TestGlt9066Module::Registration::Last();
        ASSERT_NE(nullptr, module);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(m_handle, test.mode, 0, test.option));
        ASSERT_LE(MorvnD1_configChannelCombination(m_handle, test.converters, 1), MORVANE_WARN_SETUP_ADAPTED);
        ViInt32 converters = 0;
        ViInt32 used = 0;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getChannelCombination(m_handle, &converters, &used));
        ASSERT_EQ(test.converters, converters);
        ASSERT_LE(MorvnD1_configMemory(m_handle, Record, 1), MORVANE_WARN_SETUP_ADAPTED);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(m_handle));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));

        module->RewindPorts();
        std::vector<ViInt16> whole(Record + 64);
        MvDataDescriptor descriptor{};
        ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(m_handle, 1, ReadInt16, Record, whole, descriptor));
        ASSERT_EQ(Record, descriptor.nbrReturnedSamples);
        const ViInt16* const samples = whole.data() + descriptor.indexFirstPoint;
        for (ViInt32 i = test.interleave; i < Record; ++i) {
            if (samples[i - test.interleave] + test.step != samples[i]) {
                ADD_FAILURE() << "sample " << i << ": " << samples[i] << " after "
                              << samples[i - test.interleave];
                break;
            }
        }

        module->RewindPorts();
        std::vector<ViInt16> part(Record + 64);
        MvSegmentDescriptor segment{};
        MvReadParameters request = TestRcReadout::Request(ReadInt16, ReadModeStdW, 1, Record - First);
        request.firstSample = First;
        request.dataArraySize = static_cast<ViInt32>(part.size() * sizeof(ViInt16));
        request.segDescArraySize = sizeof(MvSegmentDescriptor);
        MvDataDescriptor partial{};
        ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(m_handle, 1, &request, part.data(), &partial, &segment));
        ASSERT_EQ(Record - First, partial.nbrReturnedSamples);
        const auto first = part.begin() + partial.indexFirstPoint;
        EXPECT_EQ(std::vector<ViInt16>(samples + First, samples + Record),
                  std::vector<ViInt16>(first, first + partial.nbrReturnedSamples));
    }
}

// A channel that the combination in force leaves out is refused with the
// status the other families' boards give it, in the memory controllers'
// engine (single segments and sequences) and in the FIFO engines, rather
// than answered with another channel's samples; the channels it keeps still
// read after the refusal.
TEST_F(MorvnGLT9066EndToEnd, FRT1066RefusesAChannelTheCombinationLeavesOut)
{
    struct Case
    {
        ViInt32 mode;
        ViInt32 option;
        ViInt32 converters;
        ViInt32 mask;
        ViInt32 leftOut;
        ViInt32 kept;
    };
    constexpr Case Cases[] = {{0, 0, 2, 0x3, 3, 1},   {0, 0, 4, 0x1, 2, 1},   {0, 0, 2, 0xC, 1, 4},
                              {11, 12, 2, 0x3, 4, 2}, {11, 12, 4, 0x8, 1, 4}, {11, 13, 2, 0x5, 2, 3}};
    for (const Case& test : Cases) {
        SCOPED_TRACE(testing::Message() << "mode " << test.mode << ", option " << test.option << ", "
                                        << test.converters << " converters, channels 0x" << std::hex
                                        << test.mask << std::dec << ", channel " << test.leftOut);
        Close();
        ASSERT_NO_FATAL_FAILURE(Open("PCI::FRT1066"));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(m_handle, test.mode, 0, test.option));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configChannelCombination(m_handle, test.converters, test.mask));
        ViInt32 kept = 0;
        ASSERT_NO_FATAL_FAILURE(AcquireOne(&kept));
        std::vector<ViInt16> data(static_cast<size_t>(kept) + 64, 0x5A5A);
        MvDataDescriptor descriptor{};
        EXPECT_EQ(MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL,
                  MorvnReadRecord(m_handle, test.leftOut, ReadInt16, kept, data, descriptor));
        EXPECT_EQ(0, descriptor.nbrReturnedSamples);
        EXPECT_EQ(std::count(data.begin(), data.end(), ViInt16{0x5A5A}),
                  static_cast<std::ptrdiff_t>(data.size()));
        if (test.mode == 0) {
            MvReadParameters request = TestRcReadout::Request(ReadInt16, ReadModeSeqW, 1, kept);
            std::vector<ViInt16> sequence(static_cast<size_t>(kept) * 4 + 65536);
            request.dataArraySize = static_cast<ViInt32>(sequence.size() * sizeof(ViInt16));
            MvDataDescriptor sequenceDescriptor{};
            EXPECT_EQ(MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL,
                      MorvnD1_readData(m_handle, test.leftOut, &request, sequence.data(), &sequenceDescriptor,
                                       nullptr));
        }
        EXPECT_EQ(VI_SUCCESS, MorvnReadRecord(m_handle, test.kept, ReadInt16, kept, data, descriptor));
        EXPECT_EQ(kept, descriptor.nbrReturnedSamples);
    }
}

// A combination written after the acquisition reaches the converters at the
// next start only: the record acquired with one combination reads as the
// same samples whether another was written before the read or not.
TEST_F(MorvnGLT9066EndToEnd, FRT1066ReadsByTheCombinationItAcquiredWith)
{
    struct Case
    {
        ViInt32 mode;
        ViInt32 option;
        ViInt32 acquired;
        ViInt32 written;
    };
    constexpr Case Cases[] = {{0, 0, 4, 1},   {0, 0, 1, 4},   {11, 12, 4, 1},
                              {11, 12, 1, 4}, {11, 12, 2, 4}, {11, 12, 4, 2}};
    constexpr ViInt32 Record = 256;
    const TestGlt9066Module::Registration registration;
    for (const Case& test : Cases) {
        SCOPED_TRACE(testing::Message() << "mode " << test.mode << ", acquired with " << test.acquired
                                        << " converters, " << test.written << " written after");
        Close();
        ASSERT_NO_FATAL_FAILURE(Open("PCI::FRT1066"));
        TestGlt9066Module* module = TestGlt9066Module::Registration::Last();
        ASSERT_NE(nullptr, module);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(m_handle, test.mode, 0, test.option));
        ASSERT_LE(MorvnD1_configChannelCombination(m_handle, test.acquired, 1), MORVANE_WARN_SETUP_ADAPTED);
        ASSERT_LE(MorvnD1_configMemory(m_handle, Record, 1), MORVANE_WARN_SETUP_ADAPTED);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(m_handle));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));

        module->RewindPorts();
        std::vector<ViInt16> unchanged(Record + 64);
        MvDataDescriptor first{};
        ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(m_handle, 1, ReadInt16, Record, unchanged, first));
        ASSERT_EQ(Record, first.nbrReturnedSamples);

        ASSERT_LE(MorvnD1_configChannelCombination(m_handle, test.written, 1), MORVANE_WARN_SETUP_ADAPTED);
        module->RewindPorts();
        std::vector<ViInt16> written(Record + 64);
        MvDataDescriptor second{};
        ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(m_handle, 1, ReadInt16, Record, written, second));
        ASSERT_EQ(Record, second.nbrReturnedSamples);
        const auto before = unchanged.begin() + first.indexFirstPoint;
        const auto after = written.begin() + second.indexFirstPoint;
        EXPECT_EQ(std::vector<ViInt16>(before, before + Record), std::vector<ViInt16>(after, after + Record));
    }
}

} // namespace glt9066_e2e

namespace glt9066_e2e {

// A read of the QW1066 FIFOs from a first sample on holds the record's
// samples from that sample: the read of the whole record, shifted, in both
// FIFO engines and every channel combination (four converters pair their
// samples in the words of both FIFOs, so odd first samples count there).
// A read past the record's end is cut to it with the warning, though the
// single FIFO acquisition starts on the trigger, and one from behind it is
// refused.
TEST_F(MorvnGLT9066EndToEnd, AFifoReadFromAFirstSampleStartsAtThatSample)
{
    struct Row
    {
        const char* resource;
        ViInt32 option;
        ViInt32 converters;
        ViInt32 mask;
    };
    const Row rows[] = {
        {"PCI::FRT1066", 12, 1, 0xF},  {"PCI::FRT1066", 12, 2, 0x3}, {"PCI::FRT1066", 12, 2, 0x5},
        {"PCI::FRT1066", 12, 2, 0x6},  {"PCI::FRT1066", 12, 2, 0x9}, {"PCI::FRT1066", 12, 2, 0xA},
        {"PCI::FRT1066", 12, 2, 0xC},  {"PCI::FRT1066", 12, 4, 0x1}, {"PCI::FRT1066", 12, 4, 0x8},
        {"PCI::FRT1066", 13, 1, 0xF},  {"PCI::FRT1066", 13, 2, 0x5}, {"PCI::FRT1066", 13, 4, 0x2},
        {"PCI::FRT9566", 13, 1, 0xFF},
    };
    const auto read = [this](ViInt32 channel, ViInt32 first, ViInt32 count, ViStatus* status) {
        std::vector<ViInt16> data(static_cast<size_t>(count) + 64);
        MvDataDescriptor descriptor{};
        *status = MorvnReadRecord(m_handle, channel, ReadInt16, count, data, descriptor, first);
        const auto begin = data.begin() + descriptor.indexFirstPoint;
        return std::vector<ViInt16>(begin, begin + std::clamp(descriptor.nbrReturnedSamples, 0, count));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.resource << ", option " << row.option << ", " << row.converters
                                        << " converters, channels 0x" << std::hex << row.mask);
        Close();
        ASSERT_NO_FATAL_FAILURE(Open(row.resource));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(m_handle, 11, 0, row.option));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configChannelCombination(m_handle, row.converters, row.mask));
        ViInt32 kept = 0;
        ASSERT_NO_FATAL_FAILURE(AcquireOne(&kept));
        ASSERT_EQ(kept, Samples);
        for (ViInt32 channel = 1; (row.mask >> (channel - 1)) != 0; ++channel) {
            if ((row.mask & (1 << (channel - 1))) == 0) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "channel " << channel);
            ViStatus status = VI_SUCCESS;
            const std::vector<ViInt16> whole = read(channel, 0, Samples, &status);
            ASSERT_EQ(status, VI_SUCCESS);
            ASSERT_EQ(whole.size(), static_cast<size_t>(Samples));
            const auto from = [&whole](ViInt32 first) {
                return std::vector<ViInt16>(whole.begin() + first, whole.end());
            };
            for (const ViInt32 first : {1, 2, 3, 37, Samples / 2, Samples - 2, Samples - 1}) {
                EXPECT_EQ(read(channel, first, Samples - first, &status), from(first)) << "from " << first;
                EXPECT_EQ(status, VI_SUCCESS) << "from " << first;
            }
            // First sample, samples asked for: past the end from within the
            // record, from its start and from its end.
            const struct
            {
                ViInt32 first;
                ViInt32 count;
            } adapted[] = {{Samples - 100, Samples}, {0, Samples + 10}, {Samples, 1}};
            for (const auto& c : adapted) {
                EXPECT_EQ(read(channel, c.first, c.count, &status), from(c.first)) << "from " << c.first;
                EXPECT_EQ(status, MORVANE_WARN_READPARA_NBRSAMP_ADAPTED) << "from " << c.first;
            }
            EXPECT_TRUE(read(channel, Samples + 1, 1, &status).empty());
            EXPECT_EQ(status, MORVANE_ERROR_FIRST_SAMPLE);
        }
    }
}

} // namespace glt9066_e2e
