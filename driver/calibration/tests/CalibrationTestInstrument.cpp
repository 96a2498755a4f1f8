#include "CalibrationTestInstrument.h"

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvStatusCodes.h"
#include "TRcInstr.h"
#include "TestKX823Board.h"
#include "TestRcBoardConf.h"
#include "UTlAttrList.h"

CalibrationTestInstrument::CalibrationTestInstrument(DDrDeviceSim::Maker simBoard)
{
    // The family puts its predecessor back when it goes, this board too.
    if (simBoard != nullptr) {
        DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, simBoard);
    }
    const DDrStatus open = DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::KX823", 0,
                                             "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    if (open.GetCode() != VI_SUCCESS && open.GetCode() != MORVANE_ERROR_NO_ACCESS) {
        return;
    }
    instrument = dynamic_cast<TRcInstr*>(DDrMgr()->GetDDrP(static_cast<int32_t>(handle)));
    board = instrument != nullptr ? dynamic_cast<TestKX823Board*>(instrument->GetMasterP()) : nullptr;
    conf = instrument != nullptr ? dynamic_cast<TestRcBoardConf*>(instrument->GetBoardConf()) : nullptr;
    channel = board != nullptr && conf != nullptr ? board->GetDigChanDesc(0) : nullptr;
    // The tests run the calibrators themselves, outside the instrument's
    // calibration, which has the simulated module trigger at once: at the
    // default rate each acquisition would last a real millisecond, which a
    // calibration's wait of a number of polls outlasts when they run fast.
    if (instrument != nullptr &&
        instrument->GetAttrList().SetAttrDouble(0, "simTrigRate", 1e100, false).GetCode() != VI_SUCCESS) {
        channel = nullptr;
    }
}

CalibrationTestInstrument::~CalibrationTestInstrument()
{
    if (instrument != nullptr) {
        board->tdcPlant = nullptr;
        board->acqRunningPlant = nullptr;
        DDrMgr()->ReleaseDDrP(instrument);
        DDrMgr()->Close(static_cast<int32_t>(handle));
    }
    DDrIOInterface::Delete(false);
}
