#pragma once

#include <memory>

#include "TRcSimBoardKXxxx.h"

// The simulated third-generation generator module: the register model of
// the sync-bus-1 family under its own class.
class GEnSimBoard : public TRcSimBoardKXxxx
{
public:
    GEnSimBoard(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                const UTlIniFile& iniFile);
    ~GEnSimBoard() override;

    // None for a model whose descriptor is not a generator descriptor.
    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile);
};
