#include "UTlSetupBase.h"

UTlSetupBase::~UTlSetupBase() = default;
