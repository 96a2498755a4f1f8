#pragma once

#include "DDrDeviceSim.h"
#include "TestSb1Family.h"

#include <cstdint>

class TRcChanDesc;
class TRcInstr;
class TestKX823Board;
class TestRcBoardConf;

// A simulated "KX823" of the test family opened for a calibration test:
// the instrument, its board, its scripted board configuration and its
// first channel. Closing deletes the device layer. A test may give the
// simulated board the module is opened on.
class CalibrationTestInstrument
{
public:
    explicit CalibrationTestInstrument(DDrDeviceSim::Maker simBoard = nullptr);
    CalibrationTestInstrument(const CalibrationTestInstrument&) = delete;
    CalibrationTestInstrument& operator=(const CalibrationTestInstrument&) = delete;
    ~CalibrationTestInstrument();

    // Whether the instrument, board, configuration and channel were found.
    bool IsOpen() const { return channel != nullptr; }

    TestSb1Family family;
    uint32_t handle = 0;
    TRcInstr* instrument = nullptr;
    TestKX823Board* board = nullptr;
    TestRcBoardConf* conf = nullptr;
    const TRcChanDesc* channel = nullptr;
};
