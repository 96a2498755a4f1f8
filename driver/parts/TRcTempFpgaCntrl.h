#pragma once

#include "DDrSettlingTime.h"

#include <cstdint>
#include <memory>

class HW_Control;
class HW_ListExec;
class HW_Reg32Bit;
class UTlAttrList;

// The on-die sensor of one of two FPGAs: bits 28..16 of its register hold
// the temperature as a 13-bit two's-complement count of 0.0625 degrees once
// the sensor was started.
class TRcTempFpgaCntrl
{
public:
    TRcTempFpgaCntrl(UTlAttrList& attrList, HW_Control* control, int32_t fpgaIndex, int32_t baseAddress);
    TRcTempFpgaCntrl(const TRcTempFpgaCntrl&) = delete;
    TRcTempFpgaCntrl& operator=(const TRcTempFpgaCntrl&) = delete;
    virtual ~TRcTempFpgaCntrl();

    // Queues the start of the sensor.
    DDrSettlingTime ConfigureForInit(HW_ListExec& list);
    // Reads the sensor at once; returns a status code. A sensor that
    // cannot be read gives -1 degrees.
    int32_t ReadTemperature(double* degrees);

    int32_t GetFpgaIndex() const { return m_fpgaIndex; }

private:
    HW_Control* m_control;
    int32_t m_fpgaIndex;
    std::unique_ptr<HW_Reg32Bit> m_sensorRegister;
    std::unique_ptr<HW_Reg32Bit> m_alarmRegister;
};
