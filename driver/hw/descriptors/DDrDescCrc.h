#pragma once

#include "DDrDesc.h"

class UTlCrc;

// The layouts without bridge words, whose word 127 holds the CRC-32 of words
// 0 to 126: the PCI Express and the VME layouts, which differ only in name.
class DDrDescCrc : public DDrDesc
{
public:
    ~DDrDescCrc() override;

    void DecodeFromRaw(int32_t const* image) override;
    // Also stores the CRC of the coded image in the descriptor.
    void CodeIntoRaw(int32_t* image) const override;
    bool IsCrcOk() const override;
    bool IsOptionPresent(MvModelOption const& option) const override;
    void AddOption(MvModelOption const& option) override;

protected:
    DDrDescCrc(MvIface iface, MvDevType devType);

private:
    static UTlCrc const s_crc;

    std::unique_ptr<DDrDescVar<int32_t>> m_crc;
    mutable uint32_t m_crcCalc = 0;
};
