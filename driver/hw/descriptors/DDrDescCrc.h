#pragma once

#include "DDrDesc.h"

class UTlCrc;

// The layouts without bridge words, whose word 127 holds the CRC-32 of words
// 0 to 126: the PCI Express and the VME layouts, which differ only in name.
class DDrDescCrc : public DDrDesc
{
public:
    ~DDrDescCrc() override;

    void DecodeFromRaw(const int32_t* image) override;
    // Also stores the CRC of the coded image in the descriptor.
    void CodeIntoRaw(int32_t* image) const override;
    bool IsCrcOk() const override;
    bool IsOptionPresent(const MvModelOption& option) const override;
    void AddOption(const MvModelOption& option) override;

protected:
    DDrDescCrc(MvIface iface, MvDevType devType);

private:
    static const UTlCrc s_crc;

    std::unique_ptr<DDrDescVar<int32_t>> m_crc;
    mutable uint32_t m_crcCalc = 0;
};
