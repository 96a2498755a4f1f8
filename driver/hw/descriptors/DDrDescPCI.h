#pragma once

#include "DDrDesc.h"

// The layout of modules behind a PLX PCI bridge: the first 17 words of the
// EEPROM (22 with the bridge's extra long load) are the configuration words
// the bridge loads at power-up. The layout has no CRC.
class DDrDescPCI : public DDrDesc
{
public:
    DDrDescPCI(MvIface iface, MvDevType devType);

    void BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                            const DDrModel& model, const uint8_t* data, const uint16_t* words) override;
    bool IsCrcOk() const override;
    std::string& GetEepromInfos(std::string& text) const override;
    bool IsCompatible(const DDrDescA& other) const override;
    void AddOption(const MvModelOption& option) override;
    bool IsOptionPresent(const MvModelOption& option) const override;

    bool IsExtraLongLoad() const;

private:
    DDrDescVar<signed char> m_revID;
    DDrDescVar<signed char> m_progIF;
    DDrDescVar<signed char> m_subClass;
    DDrDescVar<signed char> m_basClass;
    DDrDescVar<signed char> m_intLine;
    DDrDescVar<signed char> m_intPin;
    DDrDescVar<signed char> m_minGrant;
    DDrDescVar<signed char> m_maxLatcy;
    DDrDescVar<int32_t> m_mailBx0;
    DDrDescVar<int32_t> m_mailBx1;
    DDrDescVar<int32_t> m_rngLocA0;
    DDrDescVar<int32_t> m_basLocA0;
    DDrDescVar<int32_t> m_locArbReg;
    DDrDescVar<int32_t> m_bigLtEnd;
    DDrDescVar<int32_t> m_rngExpROM;
    DDrDescVar<int32_t> m_basExpROM;
    DDrDescVar<int32_t> m_dscrPCI0;
    DDrDescVar<int32_t> m_rngToPCI;
    DDrDescVar<int32_t> m_basMastr;
    DDrDescVar<int32_t> m_mastrCFG;
    DDrDescVar<int32_t> m_pciMPCI;
    DDrDescVar<int32_t> m_pciCAddr;
    DDrDescVar<int32_t> m_subID;
    DDrDescVar<int32_t> m_rngLocA1;
    DDrDescVar<int32_t> m_basLocA1;
    DDrDescVar<int32_t> m_dscrPCI1;
    DDrDescVar<int32_t> m_swapCtrl;
};
