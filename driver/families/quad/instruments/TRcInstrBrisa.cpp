#include "TRcInstrBrisa.h"

#include "TRcBoardConfBrisa.h"
#include "TRcDescBrisa.h"

TRcBoardConfA* TRcInstrBrisa::new_TRcBoardConf(const TRcDescBoardA& desc, const UTlIniFile& iniFile,
                                               UTlAttrList& attrList)
{
    const auto* brisa = dynamic_cast<const TRcDescBrisa*>(&desc);
    if (brisa == nullptr || brisa->GetTimebaseType() == 0) {
        return nullptr;
    }
    return new TRcBoardConfBrisa(*brisa, iniFile, attrList);
}
