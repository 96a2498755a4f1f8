#pragma once

#include "AWgDesc.h"
#include "AWgTestDesc.h"

#include <initializer_list>
#include <memory>
#include <utility>

// A built NF866 (or another model) with some items of its generator
// section replaced, as a module's EEPROM may hold them.
inline std::unique_ptr<AWgDesc> AWgDescWith(std::initializer_list<std::pair<AWgDesc::Item, int32_t>> values,
                                            const char* model = "NF866")
{
    auto desc = MakeAWgDesc(model);
    for (const auto& [item, value] : values) {
        desc->Set(item, value);
    }
    return desc;
}
