#pragma once

#include <cstdint>

#include "TRcBoardConfA.h"

// The base of the configurations of boards with a discrete timebase, whose
// clock comes from one of a few oscillator frequencies.
class TRcBoardConfDiscreteTB : public TRcBoardConfA
{
public:
    explicit TRcBoardConfDiscreteTB(UTlAttrList& attrList) : TRcBoardConfA(attrList) {}

    // The code of the oscillator frequency the configuration uses.
    virtual int32_t GetVcoFrequency() const = 0;
};
