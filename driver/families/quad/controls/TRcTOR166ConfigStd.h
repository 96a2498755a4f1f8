#pragma once

#include "TRcTOR166ConfigA.h"

class TRcBoardConfA;

// The TOR166 configuration of a board configuration; the Brisa wiring needs
// nothing of the configuration beyond the type.
class TRcTOR166ConfigStd : public TRcTOR166ConfigA
{
public:
    TRcTOR166ConfigStd(Type type, const TRcBoardConfA&) : TRcTOR166ConfigA(type) {}
};
