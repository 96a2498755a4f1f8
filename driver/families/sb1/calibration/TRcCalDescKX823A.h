#pragma once

#include "TRcCalDescGroups.h"
#include "TRcCalibratorTDC.h"

#include <cstdint>
#include <set>

// The calibration description of the KX823-family boards: the constant sets
// of their elementary calibrators, chosen by one of twelve calibration
// types, the frequencies each path is calibrated at, the calibrations a type
// skips and the numbers the calibration framework asks for. A board keeps a
// copy of its type's description and fills its frequency lists once it
// knows the frequencies its time base runs at.
class TRcCalDescKX823A : public TRcCalDescGroups
{
public:
    // 0 to 11; other values are clamped into that range.
    using CalType = int32_t;
    using TdcResynchConstants = int32_t;

    static constexpr CalType NbrCalTypes = 12;

    // Every value 0 and no frequency, until a type's description is assigned
    // over it.
    TRcCalDescKX823A();
    TRcCalDescKX823A(CalType calType, const Group& group1, const Group& group2, const Group& group3,
                     TRcCalibratorIBias::CalConstants ibias, TRcCalibratorTDC::CalConstants tdc,
                     TdcResynchConstants tdcResynch, TRcCalibratorDelay::CalConstants delay,
                     TRcCalibratorTrigger::CalConstants internalTrigger,
                     TRcCalibratorTrigger::CalConstants externalTrigger, bool skipDelay,
                     bool hideZkbusSampEffErrors, bool skipSampEffCal, bool hasOldTriggers,
                     bool hideAllFailures, int32_t defaultSettlingTime, const double* frequencyTable,
                     int32_t frequencyCount, int32_t nbrPoints, int32_t nbrPointsImp0);
    // A copy of the type's static description, frequency lists included.
    explicit TRcCalDescKX823A(const CalType& calType);
    TRcCalDescKX823A(const TRcCalDescKX823A& other);
    TRcCalDescKX823A& operator=(const TRcCalDescKX823A& other);
    ~TRcCalDescKX823A() override;

    // The static description of a calibration type.
    static const TRcCalDescKX823A& GetCalDesc(CalType calType);

    double GetCalTimeEstimateFactor() const override;
    // 0: no input-bias calibration.
    TRcCalibratorIBias::CalConstants GetIbias() const override;
    // Adds the one TDC frequency, 500 MHz.
    void GetTDCFrequencies(std::set<double>& frequencies) const override;
    TRcCalibratorDelay::CalConstants GetDelay() const override;
    TRcCalibratorTrigger::CalConstants GetInternalTrigger() const override;
    TRcCalibratorTrigger::CalConstants GetExternalTrigger() const override;
    int32_t GetDefaultSettlingTime() const override;
    bool GetSkipDelay() const override;
    bool GetSkipSampEffCal() const override;
    bool GetHasOldTriggers() const override;
    double GetAdcFreqForSampEffCal() const override;

    CalType GetCalType() const { return m_calType; }
    TRcCalibratorTDC::CalConstants GetTDC() const { return m_tdc; }
    TdcResynchConstants GetTDCResynch() const { return m_tdcResynch; }
    bool GetHideZKBUSSampligEfficiencyErrors() const { return m_hideZkbusSampEffErrors; }
    bool GetHideAllFailures() const { return m_hideAllFailures; }

private:
    CalType m_calType = 0;
    TRcCalibratorIBias::CalConstants m_ibias = 0;
    TRcCalibratorTDC::CalConstants m_tdc = 0;
    TdcResynchConstants m_tdcResynch = 0;
    TRcCalibratorDelay::CalConstants m_delay = 0;
    TRcCalibratorTrigger::CalConstants m_internalTrigger = 0;
    TRcCalibratorTrigger::CalConstants m_externalTrigger = 0;
    bool m_skipDelay = false;
    bool m_hideZkbusSampEffErrors = false;
    bool m_skipSampEffCal = false;
    bool m_hasOldTriggers = false;
    bool m_hideAllFailures = false;
    int32_t m_defaultSettlingTime = 0;
};
