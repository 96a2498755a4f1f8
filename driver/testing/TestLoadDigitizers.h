#pragma once

#include "TRcBoard.h"

class DDrSettlingTime;
class DDrStatus;
class TRcBoardConfA;
class TRcBoardDelay;
class TRcBoardZkbus;
class TRcInstrSetup;

// The full load of a test family's board: each digitizer controller of the
// channels configured from the setup, the "FullSetup" list loaded, the setup
// put on the simulated inputs; the longest settling time is merged into
// settling and nothing is left to do after the load.
DDrStatus TestLoadDigitizers(TRcBoardZkbus& board, TRcInstrSetup* setup, TRcBoardConfA* conf,
                             DDrSettlingTime* settling, const TRcBoardDelay* delay,
                             TRcBoard::AfterLoadType* afterLoad);
