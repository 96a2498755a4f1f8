#include "IC_TraceDirectory.h"

IC_TraceDirectory::~IC_TraceDirectory() = default;
