#include "TRcInstrReadGLT.h"

TRcInstrReadGLT::~TRcInstrReadGLT() = default;
