#include "TRcFamilySb1.h"

#include <memory>

#include "DDrDescManager.h"
#include "TRcBoardConfKX996.h"
#include "TRcDescHQxxx.h"
#include "TRcDescKX823.h"
#include "TRcDescKX826.h"
#include "TRcDescKX996.h"

namespace {

template <typename Desc> std::unique_ptr<DDrDesc> Sb1MakeDesc(MvIface iface, MvDevType devType)
{
    return std::make_unique<Desc>(iface, devType);
}

} // namespace

void TRcFamilySb1::Register()
{
    TRcDesc::SetFreqScalesHook(&TRcBoardConfKX996::GetFreqScales);
    DDrDescManager::RegisterKind(DescKindKX826, &Sb1MakeDesc<TRcDescKX826>);
    DDrDescManager::RegisterKind(DescKindKX823, &Sb1MakeDesc<TRcDescKX823>);
    DDrDescManager::RegisterKind(DescKindHQxxx, &Sb1MakeDesc<TRcDescHQxxx>);
    DDrDescManager::RegisterKind(DescKindKX996, &Sb1MakeDesc<TRcDescKX996>);
}
