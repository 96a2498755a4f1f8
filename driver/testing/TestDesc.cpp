#include "TestDesc.h"

#include "DDrModel.h"

TestDesc::TestDesc(DDrModel const& model, int32_t serial, BoardType boardType)
    : DDrDescPCI(model.iface, model.devType), m_boardType(boardType) {
  BuildConfiguration("TS", serial, 0, model, nullptr, nullptr);
}
