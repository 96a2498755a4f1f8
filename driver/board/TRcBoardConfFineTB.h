#pragma once

#include "TRcBoardConfA.h"

// The base of the configurations of boards with a synthesized (fine)
// timebase.
class TRcBoardConfFineTB : public TRcBoardConfA
{
public:
    explicit TRcBoardConfFineTB(UTlAttrList& attrList) : TRcBoardConfA(attrList) {}
};
