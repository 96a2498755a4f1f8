#pragma once

#include "TRcInstrReadStd.h"

// The reader of the GLT9066 instruments in the modes only this family has
// ("FpgaDDr2", "FpgaInternal", "QW1066"): the standard reader, but that a
// read of the QW1066 FIFOs ends at the record's end.
class TRcInstrReadGLT : public TRcInstrReadStd
{
public:
    TRcInstrReadGLT() = default;
    ~TRcInstrReadGLT() override;

    // The standard checks; in mode "QW1066" a read that reaches past the
    // record, though the single FIFO acquisition starts on the trigger, is
    // cut to the record's end with a warning.
    DDrStatus CheckMemSettings(TRcReadParams& params) override;
};
