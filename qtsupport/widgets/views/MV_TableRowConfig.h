#pragma once

#include "MV_TableSizedConfig.h"

inline constexpr char rowSizeKey[] = "height";

// A row's configuration: the header keys and its "height", 20 unless the
// tree carries one; a settings store without one restores 15.
class MV_TableRowConfig : public MV_TableSizedConfig<rowSizeKey, 20, 15>
{
public:
    using MV_TableSizedConfig::MV_TableSizedConfig;
};
