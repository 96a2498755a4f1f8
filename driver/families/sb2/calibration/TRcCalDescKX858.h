#pragma once

#include "TRcCalDescGroups.h"
#include "TRcCalibratorTDCFenS863.h"

#include <cstdint>
#include <set>

// The calibration description of the KX858 and GLT9066 boards: the constant
// sets of their elementary calibrators, chosen by one of ten calibration
// types and the board's revision, the frequencies each path is calibrated
// at, the calibrations a type skips and the numbers the calibration
// framework asks for. A board keeps a copy of its type's description and
// fills its frequency lists once it knows the frequencies its time base
// runs at.
class TRcCalDescKX858 : public TRcCalDescGroups
{
public:
    // 0 to 9; other values are clamped into that range.
    using CalType = int32_t;
    // 0 for boards of revision A, 1 for later ones.
    using Revision = int32_t;

    static constexpr CalType NbrCalTypes = 10;

    // Every value 0, no frequency and no table, until a type's description
    // is assigned over it.
    TRcCalDescKX858();
    TRcCalDescKX858(CalType calType, const Group& group1, int32_t nbrPointsImp0, const Group& group2,
                    int32_t nbrPoints, const Group& group3, TRcCalibratorIBias::CalConstants ibias,
                    TRcCalibratorTDCFenS863::CalConstants tdc, TRcCalibratorDelay::CalConstants delay,
                    TRcCalibratorTrigger::CalConstants internalTrigger,
                    TRcCalibratorTrigger::CalConstants externalTrigger, bool skipDelay, bool skipSampEffCal,
                    bool singleTdc, bool secondDelay, double sampEffFrequency, const double* frequencyTable,
                    int32_t frequencyCount, const double* tdcTable, int32_t tdcCount, double timeFactor);
    // A copy of the type's static description, frequency lists included, for
    // a board of that revision: after revision A the delay constants 13
    // become 14.
    TRcCalDescKX858(const CalType& calType, Revision revision);
    TRcCalDescKX858(const TRcCalDescKX858& other);
    TRcCalDescKX858& operator=(const TRcCalDescKX858& other);
    ~TRcCalDescKX858() override;

    // The static description of a calibration type, of revision 0.
    static const TRcCalDescKX858& GetCalDesc(CalType calType);

    double GetCalTimeEstimateFactor() const override { return m_timeFactor; }
    // 0: no input-bias calibration.
    TRcCalibratorIBias::CalConstants GetIbias() const override { return m_ibias; }
    // Adds every frequency of the type's TDC table.
    void GetTDCFrequencies(std::set<double>& frequencies) const override;
    TRcCalibratorDelay::CalConstants GetDelay() const override { return m_delay; }
    TRcCalibratorTrigger::CalConstants GetInternalTrigger() const override { return m_internalTrigger; }
    TRcCalibratorTrigger::CalConstants GetExternalTrigger() const override { return m_externalTrigger; }
    int32_t GetDefaultSettlingTime() const override;
    bool GetSkipDelay() const override { return m_skipDelay; }
    bool GetSkipSampEffCal() const override { return m_skipSampEffCal; }
    bool GetHasOldTriggers() const override { return false; }
    double GetAdcFreqForSampEffCal() const override { return m_sampEffFrequency; }
    // The constant set of the FEN863 part's TDC calibrator.
    virtual TRcCalibratorTDCFenS863::CalConstants GetTDC() const { return m_tdc; }

    // No sampling-efficiency step, and so no second delay pass after it.
    void DisableSamplEffCal();

    int32_t GetIsTable() const { return m_isTable; }
    Revision GetRevision() const { return m_revision; }
    CalType GetCalType() const { return m_calType; }
    // The external-clock sequence has one TDC step instead of two.
    bool GetSingleTdc() const { return m_singleTdc; }
    // The delay steps are repeated after the sampling-efficiency step.
    bool GetSecondDelay() const { return m_secondDelay; }

private:
    int32_t m_isTable = 0;
    Revision m_revision = 0;
    CalType m_calType = 0;
    TRcCalibratorIBias::CalConstants m_ibias = 0;
    TRcCalibratorTDCFenS863::CalConstants m_tdc = 0;
    TRcCalibratorDelay::CalConstants m_delay = 0;
    TRcCalibratorTrigger::CalConstants m_internalTrigger = 0;
    TRcCalibratorTrigger::CalConstants m_externalTrigger = 0;
    bool m_skipDelay = false;
    bool m_skipSampEffCal = false;
    bool m_singleTdc = false;
    bool m_secondDelay = false;
    double m_sampEffFrequency = 0.0;
    const double* m_tdcTable = nullptr;
    int32_t m_tdcCount = 0;
    double m_timeFactor = 0.0;
};
