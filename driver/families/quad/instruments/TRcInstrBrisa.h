#pragma once

#include "TRcInstr.h"

class TRcBoardConfA;
class TRcDescBoardA;
class UTlAttrList;
class UTlIniFile;

// The digitizer instrument of the Brisa family: one Brisa module behind one
// instrument handle. So far it gives the board configuration that the
// family's boards are loaded with.
class TRcInstrBrisa : public TRcInstr
{
public:
    // Null for a descriptor that is not a Brisa one or whose timebase type
    // is 0; otherwise a new Brisa board configuration, owned by the caller.
    // The sync-bus-3 detection loads its boards with it.
    static TRcBoardConfA* new_TRcBoardConf(const TRcDescBoardA& desc, const UTlIniFile& iniFile,
                                           UTlAttrList& attrList);
};
