#pragma once

#include "DDrStatus.h"
#include "UTlStamp.h"

#include <cstdint>

class HW_Control;
class TRcBoard;
class TRcBoardRead;
class TRcChanDesc;
class TRcFCounterSetup;
class TRcInstrSetup;
class TRcInstrStateMachine;

// The frequency counter of a board: a measurement prepares the user's
// setup so that an ordinary acquisition opens the counter's gate, and the
// result is read after it. The board that makes the counter owns it.
class TRcFCounterCntrlA
{
public:
    explicit TRcFCounterCntrlA(TRcBoard* board) : m_board(board) {}
    TRcFCounterCntrlA(const TRcFCounterCntrlA&) = delete;
    TRcFCounterCntrlA& operator=(const TRcFCounterCntrlA&) = delete;
    virtual ~TRcFCounterCntrlA();

    virtual void AddToLoadLists(HW_Control* control) = 0;
    // A status code; the result is written only when every read succeeded.
    virtual int32_t ReadFCounter(TRcBoardRead& reader, const TRcInstrStateMachine& stateMachine,
                                 const TRcInstrSetup& setup, TRcInstrSetup& acquiredSetup,
                                 const TRcChanDesc& channel, double* result) = 0;
    virtual int32_t PrepareMeasure(TRcInstrSetup& setup, const TRcChanDesc& channel,
                                   const TRcFCounterSetup& counter) = 0;

protected:
    UTlStamp m_stamp;
    TRcBoard* m_board;
};
