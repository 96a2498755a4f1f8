#pragma once

#include "MV_TableSizedConfig.h"

inline constexpr char columnSizeKey[] = "width";

// A column's configuration: the header keys and its "width", 100 unless
// the tree carries one; a settings store without one restores 60.
class MV_TableColumnConfig : public MV_TableSizedConfig<columnSizeKey, 100, 60>
{
public:
    using MV_TableSizedConfig::MV_TableSizedConfig;
};
