#pragma once

#include <memory>
#include <optional>

#include "DDrDescPCI.h"

// A module descriptor of the PCI layout for the test families' models: the
// board type follows the model unless the test picks one, and the test picks
// the checksum and validity verdicts.
class TestDesc : public DDrDescPCI
{
public:
    TestDesc(MvIface iface, MvDevType devType) : DDrDescPCI(iface, devType) {}

    static std::unique_ptr<DDrDesc> Make(MvIface iface, MvDevType devType);

    BoardType GetBoardType() const override;
    void SetBoardType(BoardType boardType) { m_boardType = boardType; }
    bool IsCrcOk() const override { return m_crcOk && DDrDescPCI::IsCrcOk(); }
    void SetCrcOk(bool crcOk) { m_crcOk = crcOk; }
    bool IsValid() const override { return m_valid && DDrDescPCI::IsValid(); }
    void SetValid(bool valid) { m_valid = valid; }
    // While set, the descriptors made are not valid.
    static inline bool makeInvalid = false;

private:
    std::optional<BoardType> m_boardType;
    bool m_crcOk = true;
    bool m_valid = true;
};
