#pragma once

#include "GEnDac973xTestBist.h"
#include "GEnDac973xTestFifo.h"

#include <cstdint>
#include <map>

class GEnBoardExerciser;
class TRcInstrSetup;

// The DAC built-in self-test of one data bit on every channel of the
// results: two attempts at most, the second's verdict standing for all
// channels. 0, or MORVANE_ERROR_SELFCHECK_DAC when a channel failed; each
// failure goes to the calibration log under the label.
int32_t GEnCheckDacBist(TRcInstrSetup& setup, std::map<unsigned, GEnDac973xTestBist>* results,
                        GEnBoardExerciser& exerciser, int32_t bit, const char* label);

// Every channel's DAC FIFO state; always 0.
int32_t GEnCheckDacFifo(std::map<unsigned, GEnDac973xTestFifo>* results, GEnBoardExerciser& exerciser,
                        const char* label);
