#include "TRcInstrKX996.h"

#include "TRcBoardConfKX996.h"
#include "TRcBoardKX996.h"

DDrInstr* TRcInstrKX996::Make(const DDrInstrId& identifier, DDrDevice*)
{
    return new TRcInstrKX996(identifier);
}

// A hidden instrument's master has no calibrator; the configuration then
// uses the nominal values.
std::unique_ptr<TRcBoardConfA> TRcInstrKX996::new_TRcBoardConf(const TRcDesc& desc)
{
    const auto* master = dynamic_cast<const TRcBoardKX996*>(GetMasterP());
    if (master == nullptr) {
        return nullptr;
    }
    return std::make_unique<TRcBoardConfKX996>(desc, master->GetCalibrator(), GetAttrList());
}

DDrStatus TRcInstrKX996::PrepareDelayCalibration(const TRcInstrSetup& setup, TRcBoardConfA& boardConf) const
{
    if (auto* master = dynamic_cast<TRcBoardKX996*>(GetMasterP()); master != nullptr) {
        return master->PrepareDelayCalibration(setup, &boardConf);
    }
    return DDrStatus();
}
