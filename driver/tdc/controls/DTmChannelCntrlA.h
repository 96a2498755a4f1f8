#pragma once

#include <cstdint>

class DTmCaliberTDC;
class DTmDesc;
class DTmParametersTDC;
class HW_Control;

// The input front end of a time-to-digital module: thresholds, edges,
// channel enables and corrections, and the ramp converters of the caliber.
class DTmChannelCntrlA
{
public:
    explicit DTmChannelCntrlA(const DTmDesc& desc);
    virtual ~DTmChannelCntrlA() = default;

    virtual void AddToLoadLists(HW_Control* control) = 0;
    virtual int32_t MakeSetup(const DTmParametersTDC& parameters) = 0;
    virtual int32_t MakeCaliber(const DTmCaliberTDC& caliber) = 0;

    int32_t GetNbrTimings() const { return m_nbrTimings; }
    uint8_t GetInputType() const { return m_inputType; }

private:
    int32_t m_nbrTimings;
    uint8_t m_inputType;
};
