#include "DDrInstrD1.h"

#include "DDrStatus.h"

DDrInstrD1::DDrInstrD1(DDrInstrId const& identifier) : DDrInstr(identifier) {}

DDrInstrD1::~DDrInstrD1() = default;
