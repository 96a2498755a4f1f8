#pragma once

#include "AWgDesc.h"
#include "DDrModelList.h"
#include "MvModelOption.h"

#include <initializer_list>
#include <memory>

// A generator descriptor built for a model, as a simulated module's, with
// the model options given by code.
inline std::unique_ptr<AWgDesc> MakeAWgDesc(const char* model, std::initializer_list<uint32_t> options = {},
                                            MvIface iface = MvIfaceStandardLoad)
{
    const DDrModel& row = DDrModelList::GetModelFromName(model);
    auto desc = std::make_unique<AWgDesc>(iface, row.devType);
    desc->BuildConfiguration("NF", 1234, 3, row, nullptr, nullptr);
    for (uint32_t option : options) {
        desc->AddOption(DDrModelList::GetOption(option));
    }
    return desc;
}
