#pragma once

#include "UTlAttrCoherentDouble.h"
#include "UTlAttrDouble.h"

class UTlAttrList;

// The two attributes every board configuration of the sync-bus families
// publishes: the converter rate ("adcSampRate") and the delay compensation
// ("m_deltaDelay"), entered in the board's list in that order of the delay
// first and withdrawn with the configuration.
class TRcBoardConfAttributes
{
public:
    explicit TRcBoardConfAttributes(UTlAttrList& attrList);
    TRcBoardConfAttributes(const TRcBoardConfAttributes&) = delete;
    TRcBoardConfAttributes& operator=(const TRcBoardConfAttributes&) = delete;
    ~TRcBoardConfAttributes();

    double GetMasterAdcSampRate() const { return m_masterADCsampRate.Get(); }
    void SetMasterAdcSampRate(double rate);
    double GetDeltaDelay() const { return m_deltaDelay.Get(); }
    const UTlAttrCoherentDouble& GetDeltaDelayAttribute() const { return m_deltaDelay; }
    // Kept within ±1e8 s; a NaN leaves the value.
    void SetDeltaDelay(double delay);

private:
    UTlAttrList& m_attrList;
    UTlAttrDouble m_masterADCsampRate;
    UTlAttrCoherentDouble m_deltaDelay;
};
