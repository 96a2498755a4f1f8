#pragma once

// The common base of the sync-bus-3 board and of the register sets of its
// firmware: a holder with no data and no operations, so that both can be
// named as one kind of object.
class TRcBoardZkbus3Registers
{
};
