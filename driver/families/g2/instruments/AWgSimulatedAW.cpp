#include "AWgSimulatedAW.h"

#include "AWgDesc.h"

AWgSimulatedAW::~AWgSimulatedAW() = default;

std::unique_ptr<DDrDeviceSim> AWgSimulatedAW::Make(DDrLogFile& logFile, const DDrModel& model,
                                                   const DDrSimOptions& options, const UTlIniFile& iniFile)
{
    auto board = std::make_unique<AWgSimulatedAW>(logFile, model, options, iniFile);
    if (dynamic_cast<const AWgDesc*>(board->GetTRcDesc()) == nullptr) {
        return nullptr;
    }
    return board;
}
