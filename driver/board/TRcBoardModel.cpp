#include "TRcBoardModel.h"

#include "DDrDeviceSim.h"
#include "DDrManager.h"
#include "TRcBoardZkbus1.h"
#include "TRcBoardZkbus2.h"
#include "TRcBoardZkbus3.h"
#include "TRcSimBoardKXxxx.h"

void TRcBoardModel::Register()
{
    DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, &TRcSimBoardKXxxx::Make);
    // Sync-bus-1 chains are built pair by pair; only the master rule is
    // the board base's.
    DDrManager::SetZkbusHooks(1, &TRcBoardZkbus1::GetMaster, nullptr);
    // Sync-bus-2 chains are found by the detection around their first board.
    DDrManager::SetZkbusHooks(2, &TRcBoardZkbus2::GetMaster, &TRcBoardZkbus2::GetZKBUS2Connected);
    // Sync-bus-3 boards chain one module at most; the detection still runs
    // so that a wired neighbour is reported.
    DDrManager::SetZkbusHooks(3, &TRcBoardZkbus3::GetMaster, &TRcBoardZkbus3::GetZKBUS3Connected);
}
