#include "UTlVar.h"

UTlVar::~UTlVar() = default;
