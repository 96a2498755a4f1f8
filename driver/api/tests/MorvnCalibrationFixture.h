#pragma once

#include <gtest/gtest.h>

#include "DDrCalProgress.h"
#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TRcCalSeq.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcInstr.h"
#include "TestCalDesc.h"
#include "TestKX823Board.h"
#include "TestRcBoardConf.h"
#include "TestSb1Family.h"
#include "TestTempFolder.h"
#include "UTlLogFile.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The test family's "KX823" opened through the C interface for a
// calibration test: its instrument and board, whose calibration runs one
// step of the board's calibration parts on the test's measurement service
// and writes the correction lines to a temporary folder. The board saves
// its parts' blocks in the calibration file.
class MorvnCalibrationFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        MorvnD1_closeAll();
        const ViStatus open =
            MorvnD1_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &m_handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << open;
        // Held, the instrument would refuse the C functions: it stays open
        // until the test closes it.
        DDrInstr* held = DDrMgr()->GetDDrP(static_cast<int32_t>(m_handle));
        m_instrument = dynamic_cast<TRcInstr*>(held);
        DDrMgr()->ReleaseDDrP(held);
        ASSERT_NE(m_instrument, nullptr);
        m_board = dynamic_cast<TestKX823Board*>(m_instrument->GetMasterP());
        ASSERT_NE(m_board, nullptr);
        m_conf = dynamic_cast<TestRcBoardConf*>(m_instrument->GetBoardConf());
        ASSERT_NE(m_conf, nullptr);
        m_board->calibratesParts = true;
    }

    void TearDown() override
    {
        if (m_board != nullptr) {
            m_board->calibration = nullptr;
            m_board->calibratesParts = false;
        }
        EXPECT_EQ(MorvnD1_closeAll(), VI_SUCCESS);
        DDrIOInterface::Delete(false);
    }

    // The board's calibration runs the step on the service.
    void CalibrateWith(TRcCalibratorMeasuresChar& measures, const TRcCal::Id& id,
                       std::function<TRcCalSeqSetup()> step)
    {
        CalibrateWith(measures, {{id, std::move(step)}});
    }

    // The board's calibration runs the steps in turn on the service.
    void CalibrateWith(TRcCalibratorMeasuresChar& measures,
                       std::vector<std::pair<TRcCal::Id, std::function<TRcCalSeqSetup()>>> steps)
    {
        m_board->calibration = [this, &measures, steps](const TRcCalFlags& flags, bool& changed) {
            measures.SetReadyForCal();
            const std::string serial = m_board->GetSerial();
            TRcCalSeq sequence(m_board->GetCalPartList(), serial.c_str());
            for (const auto& [id, step] : steps) {
                sequence.AddStep(id, step());
            }
            UTlLogFile log("calLog", "calLog", 0, 0);
            DDrCalProgress progress;
            const TRcCalStatus status = sequence.Execute(flags, measures, log, m_calDesc, 0.0, progress);
            measures.SetReadyForAqc(status);
            sequence.CalOutputCsv(*measures.GetLUVSetup(), CsvPath().c_str());
            changed = true;
            return status.GetDDrStatus();
        };
    }

    // The calibration file's full name is given.
    static constexpr ViInt32 NamedFile = 2;

    std::string CsvPath() const { return m_folder.Path() + "/corrections.csv"; }

    // The correction lines of the last calibration.
    std::string CsvLines() const
    {
        std::ifstream csv(CsvPath());
        std::stringstream text;
        text << csv.rdbuf();
        return text.str();
    }

    TestSb1Family m_family;
    TestTempFolder m_folder;
    TestCalDesc m_calDesc;
    ViSession m_handle = 0;
    TRcInstr* m_instrument = nullptr;
    TestKX823Board* m_board = nullptr;
    // The instrument's board configuration, whose answers a test sets.
    TestRcBoardConf* m_conf = nullptr;
};
