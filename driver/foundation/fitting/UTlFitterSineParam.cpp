#include "UTlFitterSineParam.h"

const UTlFitterSineParam UTlFitterSineParam::paramDefault = {200000000.0, 141000000.0, 118.0,
                                                             128.0,       0.03,        0.0};

void UTlFitterSineParam::UpdateDefault(UTlFitterSineParam* param)
{
    if (param != nullptr)
        *param = paramDefault;
}
