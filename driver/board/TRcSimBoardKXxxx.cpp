#include "TRcSimBoardKXxxx.h"

#include "SerialEepromSpi.h"
#include "TRcDesc.h"
#include "TRcLUVCntrl.h"

#include <algorithm>
#include <bit>

namespace {

constexpr uint32_t ChannelDataPorts[] = {0x624, 0x1850};
constexpr uint32_t OtherDataPorts[] = {0xCD4, 0x2200, 0x2600};
constexpr uint32_t StatusWords[] = {1, 0, 0x80000000, 0, 0};
constexpr int32_t Combination11 = 11;
constexpr int32_t TimebaseType4 = 4;
// The sync-bus-2, GLT and generator descriptor kinds: their boards keep
// look-up tables and calibrations in a second EEPROM.
constexpr int32_t SecondEepromKinds[] = {6, 7, 9};

bool IsSegmentCounter(uint32_t address)
{
    const uint32_t offset = address - TRcSimBoardKXxxx::SegmentCounterAddress;
    return address >= TRcSimBoardKXxxx::SegmentCounterAddress &&
           offset % TRcSimBoardKXxxx::SegmentCounterStride == 0 &&
           offset / TRcSimBoardKXxxx::SegmentCounterStride < TRcSimBoardKXxxx::SegmentCounters;
}

template <size_t N> bool OneOf(const uint32_t (&addresses)[N], uint32_t address)
{
    return std::find(std::begin(addresses), std::end(addresses), address) != std::end(addresses);
}

} // namespace

TRcSimBoardKXxxx::TRcSimBoardKXxxx(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                                   const UTlIniFile& iniFile)
    : TRcSimBoardA(logFile, model, options, iniFile), m_desc(dynamic_cast<const TRcDesc*>(GetDDrDescP()))
{
    if (std::find(std::begin(SecondEepromKinds), std::end(SecondEepromKinds), model.descKind) !=
        std::end(SecondEepromKinds)) {
        m_secondEeprom =
            std::make_unique<pcimodel::SerialEepromSpi>(pcimodel::SerialEepromSpi::ModuleRegisterLines(0));
        m_secondEeprom->SetBusyStatusReads(0);
    }
}

TRcSimBoardKXxxx::~TRcSimBoardKXxxx() = default;

std::unique_ptr<DDrDeviceSim> TRcSimBoardKXxxx::Make(DDrLogFile& logFile, const DDrModel& model,
                                                     const DDrSimOptions& options, const UTlIniFile& iniFile)
{
    auto board = std::make_unique<TRcSimBoardKXxxx>(logFile, model, options, iniFile);
    if (board->m_desc == nullptr) {
        return nullptr;
    }
    return board;
}

void TRcSimBoardKXxxx::WriteToControlRegister(uint32_t address, uint32_t value)
{
    // A switch: every register list of a readout passes its writes here.
    switch (address) {
    case SpiEepromAddress:
        if (m_secondEeprom) {
            m_secondEeprom->WriteRegister(value);
        }
        break;
    case ChannelMaskAddress:
        m_channelMask = (value >> 16) & 0xFF;
        break;
    case DemuxAddress:
        if (m_desc->GetDemuxType() == 0) {
            m_demuxWord = value;
        }
        break;
    case 0x900:
    case 0x920:
    case 0x940:
    case 0x980:
    case 0x4000:
    case 0x4020:
    case 0x4040:
    case 0x4080:
        m_mezzanineWord = value;
        break;
    case SelectorAddress:
        m_selectorWord = value;
        break;
    case 0x10A0:
    case 0x11A0:
    case 0x12A0:
    case 0x13A0:
    case 0x14A0:
    case 0x15A0:
    case 0x16A0:
    case 0x17A0:
        m_acquisitionWord = value;
        break;
    default:
        break;
    }
}

void TRcSimBoardKXxxx::ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count,
                                               bool /*advancing*/)
{
    if (address == SpiEepromAddress && m_secondEeprom) {
        std::fill_n(out, count, m_secondEeprom->ReadRegister());
    } else if (address == CapabilitiesAddress && count == 1) {
        out[0] = Capabilities;
    } else if (address == StatusAddress && count == std::size(StatusWords)) {
        std::copy(std::begin(StatusWords), std::end(StatusWords), out);
    } else if (IsSegmentCounter(address)) {
        // Not the address shifted: the controllers take the low 28 bits of
        // that for a count of segments millions long.
        std::fill_n(out, count, 0u);
    } else {
        DefaultSimulatedRead(out, address, count);
    }
}

int32_t TRcSimBoardKXxxx::ComputeNbrSamplesPerLong() const
{
    switch (m_desc->GetDemuxType()) {
    case 0:
        return m_desc->GetNbrOfDataBits() > 8 ? 2 : 4;
    case 1:
        switch (m_acquisitionWord & 7) {
        case 0:
            return 1;
        case 1:
        case 2:
            return 4;
        case 3:
        case 4:
        case 5:
            return 2;
        default:
            return 1;
        }
    default:
        return 4;
    }
}

int32_t TRcSimBoardKXxxx::ComputeReadChannel(uint32_t address) const
{
    int32_t first = 0;
    uint32_t mask = 0;
    if (OneOf(ChannelDataPorts, address)) {
        mask = m_channelMask & 0xFF;
        if (mask == 0) {
            return -1;
        }
        first = std::countr_zero(mask);
    } else if (!OneOf(OtherDataPorts, address)) {
        return -1;
    }
    if (m_desc->GetHasLUV361()) {
        return TRcLUVCntrl::ComputeReadChannel(m_desc->GetChanCombination(), first, m_selectorWord);
    }
    // Counted only here: every data read asks, and the selector answers most.
    const int32_t count = std::max(std::popcount(mask), 1);
    if (m_desc->GetChanCombination() != Combination11) {
        return first / count;
    }
    const bool mezzanineBits = (m_mezzanineWord & (3u << 20)) != 0;
    if (m_desc->GetTimebaseType() == TimebaseType4) {
        if (((m_demuxWord >> 8) & 3) == 2) {
            return 0;
        }
        return mezzanineBits ? 1 : 0;
    }
    if (((m_acquisitionWord >> 8) & 3) == 0) {
        return 0;
    }
    return mezzanineBits ? 0 : 1;
}
