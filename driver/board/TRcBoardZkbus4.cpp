#include "TRcBoardZkbus4.h"

#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TRcDescBoardA.h"
#include "TRcTimebaseCntrlA.h"
#include "TRcZkbusDetection.h"
#include "Z_CLocaleScope.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

// The detection's texts and passes are the sync-bus-3 ones.
constexpr int32_t Zkbus4DetectionGeneration = 3;

std::atomic<TRcBoardZkbus4::BoardConfHook>& Zkbus4ConfHook()
{
    static std::atomic<TRcBoardZkbus4::BoardConfHook> hook{nullptr};
    return hook;
}

bool Zkbus4Member(const DDrBoard* board)
{
    return dynamic_cast<const TRcBoardZkbus4*>(board) != nullptr;
}

TRcBoardConfA* Zkbus4Conf(const TRcBoard& first, UTlAttrList& list)
{
    const TRcBoardZkbus4::BoardConfHook hook = Zkbus4ConfHook();
    return hook != nullptr ? hook(first.GetBoardDesc(), first.GetIniFile(), list) : nullptr;
}

const TRcZkbusDetection::Bus& Zkbus4Bus()
{
    static const TRcZkbusDetection::Bus bus{
        Zkbus4DetectionGeneration, "TRcBoardZkbus4", 0, &Zkbus4Member, &Zkbus4Conf, false};
    return bus;
}

void Zkbus4WriteWord(void* out, uint32_t value)
{
    if (out != nullptr) {
        std::memcpy(out, &value, sizeof value);
    }
}

} // namespace

TRcBoardZkbus4::TRcBoardZkbus4(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoard(device, iniFile, geoMap)
{}

TRcBoardZkbus4::~TRcBoardZkbus4() = default;

void TRcBoardZkbus4::SetBoardConfHook(BoardConfHook hook)
{
    Zkbus4ConfHook() = hook;
}

TRcBoardZkbus4::BoardConfHook TRcBoardZkbus4::GetBoardConfHook()
{
    return Zkbus4ConfHook();
}

std::string TRcBoardZkbus4::UpperQuery(const char* query)
{
    // The name matches in any case as in the C locale: a Turkish one keeps
    // a lower-case 'i' as it is.
    const Z_CLocaleScope cLocale;
    std::string upper(query != nullptr ? query : "");
    upper.resize(std::min(upper.size(), QueryBytes));
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

DDrStatus TRcBoardZkbus4::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                       const Visibility& visibility, int32_t value1, int32_t value2)
{
    return TRcBoard::Create_Child(logFile, progress, role, visibility, value1, value2);
}

DDrStatus TRcBoardZkbus4::Clean_Child()
{
    return TRcBoard::Clean_Child();
}

DDrStatus TRcBoardZkbus4::Init_Child(const TRcInstrSetup& setup, bool flag)
{
    return TRcBoard::Init_Child(setup, flag);
}

int32_t TRcBoardZkbus4::GetZKBusType() const
{
    return GetBoardDesc().GetAutoSyncBus() ? 3 : 0;
}

int32_t TRcBoardZkbus4::GetMaxNbrZkbusModules() const
{
    return 1;
}

bool TRcBoardZkbus4::IsZKBUSCompatibleWith(const TRcBoard* other) const
{
    return other != nullptr && TRcBoard::IsZKBUSCompatibleWith(other) &&
           GetBoardDesc().GetChanCombination() == other->GetBoardDesc().GetChanCombination();
}

bool TRcBoardZkbus4::IsKernelCompatible(bool flag) const
{
    return DDrBoard::IsKernelCompatible(flag);
}

DDrStatus TRcBoardZkbus4::AcqLock()
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardZkbus4::AcqUnlock()
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardZkbus4::GetFullCPLDVersionInfo(uint32_t* value) const
{
    if (value != nullptr) {
        *value = 0;
    }
    return DDrStatus();
}

DDrStatus TRcBoardZkbus4::GetCPLDFunction(uint32_t* value) const
{
    uint32_t word = 0;
    const DDrStatus status = GetFullCPLDVersionInfo(&word);
    if (value != nullptr) {
        *value = (word >> 8) & 0x1F;
    }
    return status;
}

DDrStatus TRcBoardZkbus4::GetCPLDVersion(int32_t* version)
{
    if (version == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    uint32_t word = 0;
    const DDrStatus status = GetFullCPLDVersionInfo(&word);
    *version = static_cast<int32_t>(word >> 16);
    return status;
}

int32_t TRcBoardZkbus4::GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel,
                                          const char* query, void* out)
{
    const std::string upper = UpperQuery(query);
    const std::string_view text(upper);
    Zkbus4WriteWord(out, 0);
    uint32_t value = 0;
    DDrStatus status;
    if (text.starts_with("MAINFIRMWAREFUNCTION")) {
        status = GetCPLDFunction(&value);
    } else if (text.starts_with("MAINFIRMWAREFULLVERSION")) {
        status = GetFullCPLDVersionInfo(&value);
    } else {
        return TRcBoard::GetInstrumentInfo(setup, channel, query, out);
    }
    Zkbus4WriteWord(out, value);
    return status.GetCode();
}

DDrStatus TRcBoardZkbus4::AcqSARDataReady(bool* ready)
{
    TRcTimebaseCntrlA* timebase = GetTimebaseCntrl();
    if (timebase == nullptr) {
        if (ready != nullptr) {
            *ready = false;
        }
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (HW_Control* control = GetHW_Control(); control != nullptr) {
        control->Read("SSRWriteBank");
    }
    return timebase->AcqDataReady(ready);
}

bool TRcBoardZkbus4::HasSARSupport(bool zkbusInUse) const
{
    const TRcTimebaseCntrlA* timebase = GetTimebaseCntrl();
    return timebase != nullptr && timebase->HasSARSupport(zkbusInUse);
}

bool TRcBoardZkbus4::ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options)
{
    return TRcZkbusDetection::ConnectionExists(Zkbus4Bus(), *this, other, options);
}

DDrStatus TRcBoardZkbus4::GetZKBUS3Connected(const DDrSimOptions& options, DDrBoards& candidates,
                                             DDrBoards& connected)
{
    return TRcZkbusDetection::Connected(Zkbus4Bus(), options, candidates, connected);
}

DDrStatus TRcBoardZkbus4::IsZKBUS3TrigConnected(TRcBoardZkbus4* source, TRcBoardZkbus4* watcher,
                                                bool* connected)
{
    if (source == nullptr || watcher == nullptr || connected == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    return TRcZkbusDetection::TrigConnected(*source, *watcher, connected);
}

DDrBoard* TRcBoardZkbus4::GetMaster(DDrBoards& modules)
{
    return dynamic_cast<TRcBoardZkbus4*>(TRcZkbusDetection::Master(modules));
}
