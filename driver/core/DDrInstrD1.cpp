#include "DDrInstrD1.h"

#include "DDrStatus.h"

DDrInstrD1::DDrInstrD1(const DDrInstrId& identifier) : DDrInstr(identifier) {}

DDrInstrD1::~DDrInstrD1() = default;
