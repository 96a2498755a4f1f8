#pragma once

#include <gtest/gtest.h>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcChanDesc.h"
#include "TRcInstr.h"
#include "TestCalPathFolder.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

// A simulated module of the board class Board opened through the C
// functions under "CALSIM", as a client program calibrates it, its
// calibration files going to the test's folder; the instrument and its
// board are looked at directly where a test compares with them.
template <class Board> class TestMorvnCalibration : public ::testing::Test
{
protected:
    static constexpr const char* SimulationOptions = "simulate=1,CalSim=1,Cal=0,NoSleep=1";
    static constexpr ViInt32 LogFileEnabled = 0x1;
    static constexpr ViInt32 CorrLogFileEnabled = 0x40;
    static constexpr ViInt32 FullCalibration = 0;
    static constexpr ViInt32 FastCalibration = 4;

    void SetUp() override
    {
        Close();
        MvDrvLibrary::Register();
    }

    void TearDown() override { Close(); }

    static void Close()
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
    }

    void Open(const char* resource)
    {
        const ViStatus opened =
            MorvnD1_InitWithOptions(resource, VI_FALSE, VI_FALSE, SimulationOptions, &m_handle);
        ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
        m_instrument = dynamic_cast<TRcInstr*>(DDrMgr()->GetUnlockedDDrP(static_cast<int32_t>(m_handle)));
        ASSERT_NE(nullptr, m_instrument);
        m_board = dynamic_cast<Board*>(m_instrument->GetMasterP());
        ASSERT_NE(nullptr, m_board);
    }

    // The text of a file, empty when it cannot be read.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // The calibration log of the last calibration.
    std::string CalibrationLog() const
    {
        return ReadFile(m_folder.Path() + "/sn" + m_board->GetSerial() + "_cal.log");
    }

    // The correction table of the last calibration.
    std::string CorrectionTable() const
    {
        return ReadFile(m_folder.Path() + "/sn" + m_board->GetSerial() + "_calCorrections.csv");
    }

    // The steps the log says it found.
    static int32_t FoundSteps(const std::string& log)
    {
        const std::string::size_type at = log.find("Found ");
        return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + 6);
    }

    // Saves the calibration of the open module; a module of the resource
    // opened afresh saves another (it is not calibrated) until it loads the
    // file, and then saves it byte for byte.
    void ExpectSavedLoadedAndSavedAgainUnchanged(const char* resource)
    {
        const std::string file =
            m_folder.Path() + "/sn" + std::to_string(m_board->GetSerialNbr()) + "_calVal.bin";
        ASSERT_EQ(VI_SUCCESS, Morvn_calSave(m_handle, m_folder.Path().c_str(), 1));
        const std::string saved = ReadFile(file);
        ASSERT_FALSE(saved.empty());

        Morvn_closeAll();
        ASSERT_NO_FATAL_FAILURE(Open(resource));
        ASSERT_EQ(VI_SUCCESS, Morvn_calSave(m_handle, m_folder.Path().c_str(), 1));
        EXPECT_NE(saved, ReadFile(file)) << "a module opened afresh is not calibrated";
        std::ofstream(file, std::ios::binary) << saved;
        ASSERT_EQ(VI_SUCCESS, Morvn_calLoad(m_handle, m_folder.Path().c_str(), 1));
        ASSERT_EQ(VI_SUCCESS, Morvn_calSave(m_handle, m_folder.Path().c_str(), 1));
        EXPECT_EQ(saved, ReadFile(file));
    }

    // Never calibrated, channel 1 of the open module asks for a
    // calibration; a fast calibration of it keeps the time and the board's
    // temperature in the entry of its user setting, so that it asks none
    // until that entry grows older than the limit. The time and temperature
    // travel in the calibration file into a module of the resource opened
    // afresh.
    void ExpectTheLastCalibrationDecidesWhetherOneIsRequired(const char* resource)
    {
        const TRcChanDesc& channel = *m_instrument->GetChanDesc(1);
        const auto userConf = [this, &channel] { return m_instrument->GetChanConfUser(channel); };
        ViBoolean required = VI_FALSE;
        ASSERT_EQ(VI_SUCCESS, Morvn_calRequired(m_handle, 1, &required));
        EXPECT_EQ(VI_TRUE, required);
        EXPECT_EQ(0, m_board->GetLastCalTimeStamp(userConf()));
        EXPECT_EQ("Not calibrated", m_board->GetLastCalTimeStampString(userConf()));

        const int64_t before = std::time(nullptr);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_calibrateEx(m_handle, FastCalibration, 1, 0));
        const int64_t stamp = m_board->GetLastCalTimeStamp(userConf());
        const double temperature = m_board->GetLastCalTemperature(userConf());
        EXPECT_NE("Not calibrated", m_board->GetLastCalTimeStampString(userConf()));
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, std::time(nullptr));
        EXPECT_EQ(m_board->GetTemperature(0), temperature);
        ASSERT_EQ(VI_SUCCESS, Morvn_calRequired(m_handle, 1, &required));
        EXPECT_EQ(VI_FALSE, required);
        ASSERT_EQ(VI_SUCCESS, Morvn_calRequired(m_handle, 2, &required));
        EXPECT_EQ(VI_TRUE, required) << "another channel was not calibrated";

        s_now = stamp + 7201;
        const TRcBoard::Clock previous = TRcBoard::SetClock(&Now);
        ASSERT_EQ(VI_SUCCESS, Morvn_calRequired(m_handle, 1, &required));
        TRcBoard::SetClock(previous);
        EXPECT_EQ(VI_TRUE, required) << "two hours later";

        ASSERT_EQ(VI_SUCCESS, Morvn_calSave(m_handle, m_folder.Path().c_str(), 1));
        Morvn_closeAll();
        ASSERT_NO_FATAL_FAILURE(Open(resource));
        const TRcChanDesc& reopened = *m_instrument->GetChanDesc(1);
        EXPECT_EQ(0, m_board->GetLastCalTimeStamp(m_instrument->GetChanConfUser(reopened)));
        ASSERT_EQ(VI_SUCCESS, Morvn_calLoad(m_handle, m_folder.Path().c_str(), 1));
        EXPECT_EQ(stamp, m_board->GetLastCalTimeStamp(m_instrument->GetChanConfUser(reopened)));
        EXPECT_EQ(temperature, m_board->GetLastCalTemperature(m_instrument->GetChanConfUser(reopened)));
        ASSERT_EQ(VI_SUCCESS, Morvn_calRequired(m_handle, 1, &required));
        EXPECT_EQ(VI_FALSE, required);
    }

    // A calibration made from 2038-01-19 03:14:08 UTC on, past the signed
    // 32-bit seconds its record keeps, is as fresh as one made before: none
    // is required until it grows older than the limit, its time stamp is
    // its own seconds and its text names its year, in the module that made
    // it and in one that loads its file.
    void ExpectACalibrationFrom2038OnAgesAsAnyOther(const char* resource)
    {
        const auto stampOf = [this] {
            const TRcChanDesc& channel = *m_instrument->GetChanDesc(1);
            return m_board->GetLastCalTimeStamp(m_instrument->GetChanConfUser(channel));
        };
        const auto textOf = [this] {
            const TRcChanDesc& channel = *m_instrument->GetChanDesc(1);
            return m_board->GetLastCalTimeStampString(m_instrument->GetChanConfUser(channel));
        };
        const auto requiredAt = [this](int64_t now) {
            s_now = now;
            ViBoolean required = VI_FALSE;
            EXPECT_EQ(VI_SUCCESS, Morvn_calRequired(m_handle, 1, &required));
            return required;
        };
        const int64_t calibrated = (int64_t{1} << 31) + 1000;
        const ClockInForce clock(calibrated);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_calibrateEx(m_handle, FastCalibration, 1, 0));
        EXPECT_EQ(calibrated, stampOf());
        EXPECT_NE(std::string::npos, textOf().find("2038")) << textOf();
        EXPECT_EQ(VI_FALSE, requiredAt(calibrated + 60)) << "a minute later";
        EXPECT_EQ(VI_TRUE, requiredAt(calibrated + 7201)) << "two hours later";

        ASSERT_EQ(VI_SUCCESS, Morvn_calSave(m_handle, m_folder.Path().c_str(), 1));
        Morvn_closeAll();
        ASSERT_NO_FATAL_FAILURE(Open(resource));
        ASSERT_EQ(VI_SUCCESS, Morvn_calLoad(m_handle, m_folder.Path().c_str(), 1));
        EXPECT_EQ(calibrated, stampOf());
        EXPECT_EQ(VI_FALSE, requiredAt(calibrated + 60)) << "loaded a minute later";
    }

    TestCalPathFolder m_folder;
    ViSession m_handle = 0;
    TRcInstr* m_instrument = nullptr;
    Board* m_board = nullptr;

private:
    // The seconds a test puts in force for the calibration-age rule.
    static inline int64_t s_now = 0;
    static int64_t Now() { return s_now; }

    // Puts the test's clock, at the given seconds, in force for the boards
    // (calibration stamps and age) until it goes out of scope.
    class ClockInForce
    {
    public:
        explicit ClockInForce(int64_t now)
        {
            s_now = now;
            m_previous = TRcBoard::SetClock(&Now);
        }
        ClockInForce(const ClockInForce&) = delete;
        ClockInForce& operator=(const ClockInForce&) = delete;
        ~ClockInForce() { TRcBoard::SetClock(m_previous); }

    private:
        TRcBoard::Clock m_previous = nullptr;
    };
};
