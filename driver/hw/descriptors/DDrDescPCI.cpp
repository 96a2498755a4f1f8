#include "DDrDescPCI.h"

#include "DDrModel.h"

namespace {

// The only option this layout stores itself: "NoIO" turns the bridge's
// big/little-endian descriptor word from 0x500 to 0x600.
constexpr uint32_t NoIOOptionId = 91;
constexpr int32_t BigLittleEndianDefault = 0x500;
constexpr int32_t BigLittleEndianNoIO = 0x600;
constexpr uint32_t ExtraLongLoadBit = 1u << 25;
constexpr int32_t BusRegion0Standard = 0x480001C3;
constexpr int32_t BusRegion0ExtraLongLoad = 0x4A0001C3;
constexpr int32_t LocalArbitrationExtraLongLoad = 0x01000000;
constexpr DDrDescVarA::Type PciFixed = DDrDescVarA::Fixed;
constexpr DDrDescVarA::Type PciLongLoadOnly = DDrDescVarA::LongLoadOnly;

} // namespace

DDrDescPCI::DDrDescPCI(MvIface iface, MvDevType devType)
    : DDrDesc(iface, devType), m_revID(Vars(), "revID", 8, 1, 0, PciFixed, iface, devType),
      m_progIF(Vars(), "progIF", 8, 1, 8, PciFixed, iface, devType),
      m_subClass(Vars(), "subClass", 8, 1, 16, PciFixed, iface, devType),
      m_basClass(Vars(), "basClass", 8, 1, 24, PciFixed, iface, devType),
      m_intLine(Vars(), "intLine", 8, 2, 0, PciFixed, iface, devType),
      m_intPin(Vars(), "intPin", 8, 2, 8, PciFixed, iface, devType),
      m_minGrant(Vars(), "minGrant", 8, 2, 16, PciFixed, iface, devType),
      m_maxLatcy(Vars(), "maxLatcy", 8, 2, 24, PciFixed, iface, devType),
      m_mailBx0(Vars(), "mailBx0", 32, 3, 0, PciFixed, iface, devType),
      m_mailBx1(Vars(), "mailBx1", 32, 4, 0, PciFixed, iface, devType),
      m_rngLocA0(Vars(), "rngLocA0", 32, 5, 0, PciFixed, iface, devType),
      m_basLocA0(Vars(), "basLocA0", 32, 6, 0, PciFixed, iface, devType),
      m_locArbReg(Vars(), "locArbReg", 32, 7, 0, PciFixed, iface, devType),
      m_bigLtEnd(Vars(), "bigLtEnd", 32, 8, 0, PciFixed, iface, devType),
      m_rngExpROM(Vars(), "rngExpROM", 32, 9, 0, PciFixed, iface, devType),
      m_basExpROM(Vars(), "basExpROM", 32, 10, 0, PciFixed, iface, devType),
      m_dscrPCI0(Vars(), "dscrPCI0", 32, 11, 0, PciFixed, iface, devType),
      m_rngToPCI(Vars(), "rngToPCI", 32, 12, 0, PciFixed, iface, devType),
      m_basMastr(Vars(), "basMastr", 32, 13, 0, PciFixed, iface, devType),
      m_mastrCFG(Vars(), "mastrCFG", 32, 14, 0, PciFixed, iface, devType),
      m_pciMPCI(Vars(), "pciMPCI", 32, 15, 0, PciFixed, iface, devType),
      m_pciCAddr(Vars(), "pciCAddr", 32, 16, 0, PciFixed, iface, devType),
      m_subID(Vars(), "subID", 32, 17, 0, PciLongLoadOnly, iface, devType),
      m_rngLocA1(Vars(), "rngLocA1", 32, 18, 0, PciLongLoadOnly, iface, devType),
      m_basLocA1(Vars(), "basLocA1", 32, 19, 0, PciLongLoadOnly, iface, devType),
      m_dscrPCI1(Vars(), "dscrPCI1", 32, 20, 0, PciLongLoadOnly, iface, devType),
      m_swapCtrl(Vars(), "swapCtrl", 32, 21, 0, PciLongLoadOnly, iface, devType)
{}

void DDrDescPCI::BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                    const DDrModel& model, const uint8_t* data, const uint16_t* words)
{
    DDrDesc::BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    const bool extraLongLoad = model.iface == MvIfaceExtraLongLoad;
    m_basClass.Set(static_cast<signed char>(0xFF));
    m_intPin.Set(1);
    m_basLocA0.Set(1);
    m_bigLtEnd.Set(BigLittleEndianDefault);
    m_rngLocA0.Set(static_cast<int32_t>(0u - model.windowSize));
    m_locArbReg.Set(extraLongLoad ? LocalArbitrationExtraLongLoad : 0);
    m_dscrPCI0.Set(extraLongLoad ? BusRegion0ExtraLongLoad : BusRegion0Standard);
}

bool DDrDescPCI::IsCrcOk() const
{
    return true;
}

std::string& DDrDescPCI::GetEepromInfos(std::string& text) const
{
    return text;
}

bool DDrDescPCI::IsExtraLongLoad() const
{
    return (static_cast<uint32_t>(m_dscrPCI0.Get()) & ExtraLongLoadBit) != 0;
}

bool DDrDescPCI::IsCompatible(const DDrDescA& other) const
{
    const auto* pci = dynamic_cast<const DDrDescPCI*>(&other);
    return DDrDesc::IsCompatible(other) && pci != nullptr && pci->m_rngLocA0.Get() == m_rngLocA0.Get();
}

void DDrDescPCI::AddOption(const MvModelOption& option)
{
    if (option.id == NoIOOptionId) {
        m_bigLtEnd.Set(BigLittleEndianNoIO);
    }
    DDrDesc::AddOption(option);
}

bool DDrDescPCI::IsOptionPresent(const MvModelOption& option) const
{
    if (option.id == NoIOOptionId && m_bigLtEnd.Get() == BigLittleEndianNoIO) {
        return true;
    }
    return DDrDesc::IsOptionPresent(option);
}
