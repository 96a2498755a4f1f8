#pragma once

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrInstrList.h"
#include "DDrManager.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfKX996.h"
#include "TRcBoardKX996.h"
#include "TRcBoardModel.h"
#include "TRcDigitizerModel.h"
#include "TRcFamilySb1.h"
#include "TRcInstrKX996.h"
#include "UTlAttrList.h"

// The family's KX996 board configuration that keeps every switch in and out
// of calibration mode.
class Kx996CalModeConf : public TRcBoardConfKX996
{
public:
    using TRcBoardConfKX996::TRcBoardConfKX996;

    void SetIsCalibrationConfig(bool isCalibration, InterleaveStatus status) override
    {
        calibrationModes.emplace_back(isCalibration, status);
        TRcBoardConfKX996::SetIsCalibrationConfig(isCalibration, status);
    }

    std::vector<std::pair<bool, InterleaveStatus>> calibrationModes;
};

// The KX996 instrument with that board configuration on the master's
// calibrator.
class Kx996TestInstr : public TRcInstrKX996
{
public:
    using TRcInstrKX996::TRcInstrKX996;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice*) { return new Kx996TestInstr(identifier); }

protected:
    std::unique_ptr<TRcBoardConfA> new_TRcBoardConf(const TRcDesc& desc) override
    {
        const auto* board = dynamic_cast<const TRcBoardKX996*>(GetMasterP());
        return std::make_unique<Kx996CalModeConf>(desc, board != nullptr ? board->GetCalibrator() : nullptr,
                                                  GetAttrList());
    }
};

// One simulated KX996 opened as that instrument; its board, calibrator and
// measurement service.
class Kx996InstrumentRig
{
public:
    // The simulated converters' waves and noise come from the seeds rand()
    // gives their channels, and every simulated board opened before in the
    // process draws from it: rand() starts at `waves` first, so that what a
    // calibration finds on them does not hang on the tests run before. The
    // first start is that of a process that has not drawn yet.
    // The family's registration comes first: the test instrument replaces
    // its entries until the rig ends.
    explicit Kx996InstrumentRig(unsigned waves = 1)
    {
        std::srand(waves);
        TRcFamilySb1::Register();
        TRcBoardModel::Register();
        TRcDigitizerModel::Register();
        m_previous = DDrInstrList::RegisterInstrFactory(TRcFamilySb1::BoardTypeKX996, &Kx996TestInstr::Make);
        m_previousB =
            DDrInstrList::RegisterInstrFactory(TRcFamilySb1::BoardTypeKX996B, &Kx996TestInstr::Make);
        open = DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::KX996", 0,
                                 "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        instrument = dynamic_cast<TRcInstr*>(DDrMgr()->GetUnlockedDDrP(static_cast<int32_t>(handle)));
        board = instrument != nullptr ? dynamic_cast<TRcBoardKX996*>(instrument->GetMasterP()) : nullptr;
        // The tests run the calibrator itself, outside the instrument's
        // calibration, which has the simulated module trigger at once: at
        // the default rate each acquisition would last a real millisecond,
        // which a calibration's wait of a number of polls outlasts when they
        // run fast.
        if (instrument != nullptr &&
            instrument->GetAttrList().SetAttrDouble(0, "simTrigRate", 1e100, false).GetCode() != VI_SUCCESS) {
            board = nullptr;
        }
    }
    ~Kx996InstrumentRig()
    {
        if (instrument != nullptr) {
            DDrMgr()->Close(static_cast<int32_t>(handle));
        }
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        DDrInstrList::RegisterInstrFactory(TRcFamilySb1::BoardTypeKX996, m_previous);
        DDrInstrList::RegisterInstrFactory(TRcFamilySb1::BoardTypeKX996B, m_previousB);
    }
    Kx996InstrumentRig(const Kx996InstrumentRig&) = delete;
    Kx996InstrumentRig& operator=(const Kx996InstrumentRig&) = delete;

    DDrStatus open;
    uint32_t handle = 0;
    TRcInstr* instrument = nullptr;
    TRcBoardKX996* board = nullptr;

private:
    DDrInstrList::InstrFactory m_previous = nullptr;
    DDrInstrList::InstrFactory m_previousB = nullptr;
};
