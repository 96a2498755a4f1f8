#pragma once

#include "DDrBoard.h"
#include "DDrStatus.h"

#include <cstddef>
#include <cstdint>

class DDrSimOptions;
class TRcBoard;
class TRcBoardConfA;
class UTlAttrList;

// The detection of the modules wired to a module over a synchronisation bus
// (second and third generation): every candidate is created and loaded
// with the family's configuration, the first one fires triggers towards
// its left and then its right, and those that see every trigger, lie on
// that side within reach and fit in the chain join it. The buses differ in
// which boards take part, the texts, the instrument options the boards are
// initialised with and the board configuration; the rest is this one
// implementation. It runs under the manager's initialisation lock.
class TRcZkbusDetection
{
public:
    // What one bus gives the detection.
    struct Bus
    {
        // The bus generation in the texts ("ZK Bus3", "listZKBUS3").
        int32_t generation;
        // The source named by the hardware assertion.
        const char* source;
        int32_t line;
        // Whether a board takes part (is a board of the bus's class).
        bool (*isMember)(const DDrBoard* board);
        // The board configuration the boards are loaded with, owned by the
        // caller; null when the family has not registered one.
        TRcBoardConfA* (*makeConf)(const TRcBoard& first, UTlAttrList& list);
        // The boards are initialised without DMA.
        bool dmaOff;
    };

    // Sync-bus clock modes of the detection.
    static constexpr int32_t ModeNotUsed = 0;
    static constexpr int32_t ModeSlaveFromRight = 4;
    static constexpr int32_t ModeSlaveFromLeft = 5;
    static constexpr int32_t ModeMasterToLeft = 6;
    static constexpr int32_t ModeMasterToRight = 7;
    static constexpr int32_t TriggerRepetitions = 11;
    static constexpr uint32_t TriggerSettlingUs = 1000;
    // The detection's board table; later candidates stay in the group
    // untouched.
    static constexpr size_t MaxDetectedBoards = 20;

    // The boards wired to the first candidate, that candidate first, move
    // from candidates to connected; every board touched is cleaned again. A
    // creation failure ends the detection with its status, the boards
    // created so far cleaned.
    static DDrStatus Connected(const Bus& bus, const DDrSimOptions& options, DDrBoards& candidates,
                               DDrBoards& connected);
    // Whether every one of the source's forced triggers reaches the watcher;
    // a board without timebase control is not connected.
    static DDrStatus TrigConnected(TRcBoard& source, TRcBoard& watcher, bool* connected);
    // Whether other is a board of the bus that the detection finds wired to
    // self; never under the simulation's "no connection".
    static bool ConnectionExists(const Bus& bus, DDrBoard& self, DDrBoard* other,
                                 const DDrSimOptions& options);
    // The chain's master: the module at the position the first module's
    // descriptor gives for the chain's length, else the first module; null
    // for no modules.
    static DDrBoard* Master(DDrBoards& modules);
};
