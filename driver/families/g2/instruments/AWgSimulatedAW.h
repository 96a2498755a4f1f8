#pragma once

#include <memory>

#include "TRcSimBoardKXxxx.h"

// The simulated second-generation generator module: the register model of
// the sync-bus-1 family, whose reads answer the address shifted up by 16
// (a generation ends at the first status poll), over a generator
// descriptor.
class AWgSimulatedAW : public TRcSimBoardKXxxx
{
public:
    using TRcSimBoardKXxxx::TRcSimBoardKXxxx;
    ~AWgSimulatedAW() override;

    // None for a model whose descriptor is not a generator descriptor.
    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile);
};
