#pragma once

#include "DDrStatus.h"

#include <cstdint>

class DDrCalProgress;
class GEnBoard;
class GEnCaliber;
class GEnCalibrationOptions;
class TRcBoardConfA;
class TRcInstrSetup;
class UTlLogFile;

// The generator's own calibration: sets the instrument up for arbitrary
// waveforms on every channel, runs the DMY search when the options ask for
// it and installs the resulting set on the board (also into `result` when
// given). The setup stays in the calibration state.
DDrStatus GEnCalibrate(UTlLogFile& log, DDrCalProgress& progress, GEnCaliber* result, GEnBoard& board,
                       TRcInstrSetup& setup, TRcBoardConfA* boardConf, const GEnCalibrationOptions& options);

// The DMY search: for each DAC data bit, every one of the 16 trial values
// of its memory-controller timing judged by the DAC self-test; the middle
// of the passing range is kept. A cancel stops it with what it has and no
// error. MORVANE_ERROR_CALIBRATION_FAILED when a bit passed for no value
// on a real module.
int32_t GEnCalibrateTorDmy(UTlLogFile& log, DDrCalProgress& progress, GEnCaliber* result, GEnBoard& board,
                           TRcInstrSetup& setup, TRcBoardConfA* boardConf);

// The DAC sample delays are not calibrated: success, nothing done.
int32_t GEnCalibrateDacSd(UTlLogFile& log, GEnCaliber* result, GEnBoard& board, TRcInstrSetup& setup,
                          TRcBoardConfA* boardConf);

// Logs every channel's DAC FIFO state while generating; always 0.
int32_t GEnCalibrateDacFifo(TRcInstrSetup& setup, TRcBoardConfA* boardConf, GEnCaliber* result,
                            GEnBoard& board);
