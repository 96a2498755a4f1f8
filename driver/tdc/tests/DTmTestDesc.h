#pragma once

#include "DDrModelList.h"
#include "DDrStatus.h"
#include "DTmDesc.h"
#include "UTlAttrList.h"

#include <memory>

// A time-to-digital descriptor built for a model, as a simulated module's.
inline std::unique_ptr<DTmDesc> MakeTdcDesc(const char* model, const uint8_t* corrections = nullptr)
{
    auto desc = std::make_unique<DTmDesc>(MvIfaceExtraLongLoad, MvDevTypeTdc);
    desc->BuildConfiguration("JR", 1234, 3, DDrModelList::GetModelFromName(model), corrections, nullptr);
    return desc;
}

// The attribute of a name and channel in the list, or null.
inline UTlAttrA* FindAttribute(const UTlAttrList& list, const char* name, int32_t channel = 0)
{
    UTlAttrA* found = nullptr;
    return list.GetAttr(channel, name, MvAttrVisibilityPrivate, found).GetSeverity() > 1 ? nullptr : found;
}
