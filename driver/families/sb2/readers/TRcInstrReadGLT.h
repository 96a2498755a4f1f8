#pragma once

#include "TRcInstrReadStd.h"

// The reader of the GLT9066 instruments in the modes only this family has
// ("FpgaDDr2", "FpgaInternal", "QW1066"): the standard reader, a distinct
// object so that those modes have a reader of their own.
class TRcInstrReadGLT : public TRcInstrReadStd
{
public:
    TRcInstrReadGLT() = default;
    ~TRcInstrReadGLT() override;
};
