#include "TRcBoardZkbus2.h"

#include "DDrDesc.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcTOR866.h"
#include "TRcTimebaseCntrlA.h"
#include "TRcZkbus2Config.h"
#include "TRcZkbusDetection.h"

#include <atomic>

namespace {

constexpr int32_t Zkbus2InterfacePCIe = 4;
constexpr int32_t Zkbus2InterfacePXIe = 5;
constexpr uint32_t Zkbus2CombinationSingle = 17;
constexpr MvReadType Zkbus2ReadRaw32 = 2;

std::atomic<TRcBoardZkbus2::BoardConfHook>& ConfHook()
{
    static std::atomic<TRcBoardZkbus2::BoardConfHook> hook{nullptr};
    return hook;
}

bool Zkbus2Member(const DDrBoard* board)
{
    return dynamic_cast<const TRcBoardZkbus2*>(board) != nullptr;
}

TRcBoardConfA* Zkbus2Conf(const TRcBoard& first, UTlAttrList& list)
{
    const TRcBoardZkbus2::BoardConfHook hook = ConfHook();
    return hook != nullptr
               ? hook(dynamic_cast<const TRcBoardZkbus2&>(first).GetTRcDesc(), first.GetIniFile(), list)
               : nullptr;
}

// The boards are initialised without DMA for the detection.
const TRcZkbusDetection::Bus& Zkbus2Bus()
{
    static const TRcZkbusDetection::Bus bus{
        2, "Products/DeviceDrivers/ZoKOB/TRcBoardZkbus2", 320, &Zkbus2Member, &Zkbus2Conf, true};
    return bus;
}

} // namespace

TRcBoardZkbus2::TRcBoardZkbus2(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoardZkbus(device, iniFile, geoMap)
{}

TRcBoardZkbus2::~TRcBoardZkbus2() = default;

void TRcBoardZkbus2::SetBoardConfHook(BoardConfHook hook)
{
    ConfHook() = hook;
}

TRcBoardZkbus2::BoardConfHook TRcBoardZkbus2::GetBoardConfHook()
{
    return ConfHook();
}

int32_t TRcBoardZkbus2::GetZKBusType() const
{
    return m_desc.GetAutoSyncBus() ? 2 : 0;
}

int32_t TRcBoardZkbus2::GetMaxNbrZkbusModules() const
{
    switch (m_desc.GetTimebaseType()) {
    case 1:
    case 3:
    case 4:
    case 5:
        return 7;
    case 6: {
        const auto combination = static_cast<uint32_t>(m_desc.GetChanCombination());
        return combination == 5 || combination == 6 || combination == 16 ? 3 : 5;
    }
    case 8:
        return 3;
    default:
        return 1;
    }
}

bool TRcBoardZkbus2::IsKernelCompatible(bool strict) const
{
    if (!TRcBoard::IsKernelCompatible(strict)) {
        return false;
    }
    const int32_t interface = GetDesc().GetInterfaceType();
    if (!strict || (interface != Zkbus2InterfacePCIe && interface != Zkbus2InterfacePXIe)) {
        return true;
    }
    int32_t version = -1;
    if (const_cast<TRcBoardZkbus2*>(this)->GetVersion(1, &version).GetSeverity() > 1 || version == -1) {
        return true;
    }
    const uint32_t major = static_cast<uint32_t>(version) >> 16;
    const uint32_t minor = static_cast<uint32_t>(version) & 0xFFFF;
    return major != 0 && !(major == 1 && minor <= 3);
}

bool TRcBoardZkbus2::IsZKBUSCompatibleWith(const TRcBoard* other) const
{
    const auto* board = dynamic_cast<const TRcBoardZkbus2*>(other);
    return TRcBoard::IsZKBUSCompatibleWith(other) && board != nullptr &&
           board->m_desc.GetChanCombination() == m_desc.GetChanCombination() &&
           board->m_desc.GetIsNotRevA() == m_desc.GetIsNotRevA();
}

DDrStatus TRcBoardZkbus2::InitFlash(bool*)
{
    return DDrStatus();
}

bool TRcBoardZkbus2::ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options)
{
    return TRcZkbusDetection::ConnectionExists(Zkbus2Bus(), *this, other, options);
}

DDrStatus TRcBoardZkbus2::IsZKBUS2TrigConnected(TRcBoardZkbus2* reference, TRcBoardZkbus2* candidate,
                                                bool* connected)
{
    return TRcZkbusDetection::TrigConnected(*reference, *candidate, connected);
}

DDrStatus TRcBoardZkbus2::GetZKBUS2Connected(const DDrSimOptions& options, DDrBoards& boards,
                                             DDrBoards& connected)
{
    return TRcZkbusDetection::Connected(Zkbus2Bus(), options, boards, connected);
}

DDrBoard* TRcBoardZkbus2::GetMaster(DDrBoards& boards)
{
    if (boards.empty()) {
        return nullptr;
    }
    const auto* desc = dynamic_cast<const TRcDescBoardA*>(&boards.front()->GetDesc());
    const int32_t position =
        desc != nullptr ? TRcZkbus2Config::GetZKBus2MasterPos(*desc, static_cast<uint32_t>(boards.size()))
                        : -1;
    DDrBoard* master =
        position > 0 && static_cast<size_t>(position) < boards.size() ? boards[position] : boards.front();
    return dynamic_cast<TRcBoardZkbus2*>(master);
}

DDrStatus TRcBoardZkbus2::AcqSARDataReady(bool* ready)
{
    DDrStatus status(GetHW_Control() != nullptr ? GetHW_Control()->Read("SSRWriteBank")
                                                : MORVANE_ERROR_NOT_SUPPORTED);
    if (TRcTimebaseCntrlA* timebase = GetTimebaseCntrl(); timebase != nullptr) {
        status.KeepWorse(timebase->AcqDataReady(ready));
    }
    return status;
}

DDrStatus TRcBoardZkbus2::LoadFreeBank()
{
    DDrStatus status;
    for (int32_t index = 0; index < m_desc.GetNbrOfDigitizers(); ++index) {
        if (TRcDigitizerCntrlA* digitizer = GetDigCntrl(index); digitizer != nullptr) {
            status.KeepWorse(digitizer->GoToNextBank());
        }
    }
    if (TRcTimebaseCntrlA* timebase = GetTimebaseCntrl(); timebase != nullptr) {
        status.KeepWorse(timebase->GoToNextBank());
    }
    return status;
}

int32_t TRcBoardZkbus2::SampleSize(MvReadType type, int32_t nbrDataBits) const
{
    if (type == Zkbus2ReadRaw32 ||
        static_cast<uint32_t>(m_desc.GetChanCombination()) == Zkbus2CombinationSingle) {
        return 4;
    }
    return nbrDataBits >= 9 && nbrDataBits <= 12 && type != 0 ? 2 : 1;
}

bool TRcBoardZkbus2::HasMemoryToTest() const
{
    return TRcTOR866::HasExternalMemory(static_cast<TRcDescBoardA::AcqMode>(0),
                                        static_cast<TRcDescBoardA::AcqModeFlag>(4), m_desc);
}
