#pragma once

#include "DDrDescPCI.h"

// A module descriptor whose board type and checksum verdict the test picks.
class TestDesc : public DDrDescPCI {
public:
  TestDesc(DDrModel const& model, int32_t serial, BoardType boardType);

  BoardType GetBoardType() const override { return m_boardType; }
  bool IsCrcOk() const override { return m_crcOk; }
  void SetCrcOk(bool crcOk) { m_crcOk = crcOk; }
  bool IsValid() const override { return m_valid && DDrDescPCI::IsValid(); }
  void SetValid(bool valid) { m_valid = valid; }

private:
  BoardType m_boardType;
  bool m_crcOk = true;
  bool m_valid = true;
};
