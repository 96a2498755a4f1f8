#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcBoard.h"

#include <string>

// The family operations of a digitizer board that a test board does not
// exercise, over the board base Base: every one answers "not supported" or
// nothing. A test board overrides those its tests drive.
template <class Base> class TestRcBoardSlots : public Base
{
public:
    using Base::Base;

    DDrStatus AcqRunning(bool* running) override
    {
        if (running != nullptr) {
            *running = false;
        }
        return DDrStatus();
    }
    DDrStatus AcqStop() override { return DDrStatus(); }
    DDrStatus AcqForceTrigger(const TRcAcqSetup&, int32_t, int32_t, int32_t) override { return DDrStatus(); }
    DDrStatus Calibrate_Child(const TRcCalFlags&, TRcBoardConfA*, bool&) override { return DDrStatus(); }
    DDrStatus CalLoadFromBuffer(TRcCalBinFileBufferIn&) override { return MORVANE_ERROR_NOT_SUPPORTED; }
    DDrStatus CalSaveToBuffer(TRcCalBinFileBufferOut&) override { return MORVANE_ERROR_NOT_SUPPORTED; }
    int64_t GetLastCalTimeStamp(const TRcChanConf&) const override { return 0; }
    std::string GetLastCalTimeStampString(const TRcChanConf&) const override { return std::string(); }
    double GetLastCalTemperature(const TRcChanConf&) const override { return 0.0; }
    double GetTDCTimePerBin(double) const override { return 0.0; }
    TRcBoardRead* GetBoardReadP(const TRcAcqSetup*) override { return nullptr; }
    DDrStatus LoadFullBefore() override { return DDrStatus(); }
    DDrStatus LoadFull(TRcInstrSetup*, TRcBoardConfA*, DDrSettlingTime*, const TRcBoardDelay*,
                       TRcBoard::AfterLoadType*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus LoadFullStart() override { return MORVANE_ERROR_NOT_SUPPORTED; }
    DDrStatus LoadPartialAndStart(const TRcAcqSetup&) override { return MORVANE_ERROR_NOT_SUPPORTED; }
    void SetInstrP(TRcInstr*) override {}
    DDrStatus RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM() override { return DDrStatus(); }
    DDrStatus TestCalCurve(const TRcChanDesc&, int32_t, int32_t, double, int32_t, int32_t, int32_t, int32_t,
                           int32_t, double, int32_t, int32_t, int32_t, double, double, double*,
                           double*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus TestCalParam(const TRcChanDesc&, int32_t, MvFixedFS, double, MvBandWidthLimit, int32_t, int32_t,
                           int32_t, int32_t, double, int32_t, int32_t, int32_t*, double*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus WaitForAcquisitionEnd(const TRcAcqSetup&, int32_t) override { return DDrStatus(); }
    void SetDMAPermission(bool dmaOff) override { m_dmaOff = dmaOff; }
    double GetCalTimeEstimateFactor() const override { return m_calTimeFactor; }

    bool m_dmaOff = false;
    double m_calTimeFactor = 1.0;
};
