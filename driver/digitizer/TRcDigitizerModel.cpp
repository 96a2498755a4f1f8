#include "TRcDigitizerModel.h"

#include "DDrManager.h"
#include "TRcTbSetupDiscrete.h"

void TRcDigitizerModel::Register()
{
    DDrManager::RemoveStartupHook(&TRcTbSetupDiscrete::InitStatics);
    DDrManager::AddStartupHook(&TRcTbSetupDiscrete::InitStatics);
}
