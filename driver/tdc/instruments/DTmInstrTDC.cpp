#include "DTmInstrTDC.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "DDrCalFlags.h"
#include "DDrCalLogName.h"
#include "DDrDevice.h"
#include "DTmBoardTDC.h"
#include "DTmChannelSetupStd.h"
#include "DTmChannelSetupVeto.h"
#include "DTmConversion.h"
#include "DTmDesc.h"
#include "DTmHit.h"
#include "DTmMemorySetupStd.h"
#include "DTmRamp.h"
#include "DTmReadBuffer.h"
#include "DTmSample.h"
#include "DTmSine.h"
#include "DTmSupportCntrlStd.h"
#include "DTmSupportSetupTDC.h"
#include "MvStatusCodes.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentLong.h"
#include "UTlAttrDoubleA.h"
#include "UTlAttrLongA.h"
#include "UTlDebug.h"
#include "UTlFunc.h"
#include "UTlTimer.h"
#include "Z_CLocaleScope.h"

namespace {

constexpr int32_t ArmedPollLimit = 100;
constexpr int32_t ArmedPollMicroseconds = 10;
constexpr int32_t TemperatureSettlingMicroseconds = 100;
constexpr int32_t StartCountOne = 1;
constexpr int32_t StartCountJR596 = 512;
constexpr int32_t StartCountJR598 = 64;
constexpr int16_t BuiltDtmVersion = 2;
constexpr double ResolutionJR598 = 5e-12;
constexpr double ResolutionOthers = 5e-11;
constexpr int32_t ClockExternal = 0;
constexpr int32_t ClockInternal = 1;
constexpr size_t InfoNameLimit = 255;
constexpr size_t SerialTextLimit = 255;
constexpr int32_t ReadModeLimit = 31;
constexpr int32_t ReadModeRaw = 30;
constexpr int32_t DataTypeInt32 = 2;
constexpr int32_t DataTypeReal64 = 3;

bool InstrIsError(const DDrStatus& status)
{
    return status.GetSeverity() >= 2;
}

// The value a coherent attribute was last asked for. A value written by name
// while the updates are suspended waits there and not in the value in force;
// an attribute that keeps no request answers the value in force.
int32_t InstrRequestedLong(const UTlAttrLongA& attribute)
{
    if (const auto* enumerated = dynamic_cast<const UTlAttrCoherentEnum*>(&attribute)) {
        return enumerated->GetVar().Get(UTlVar::Status::Requested);
    }
    if (const auto* integer = dynamic_cast<const UTlAttrCoherentLong*>(&attribute)) {
        return integer->Get(UTlVar::Status::Requested);
    }
    return attribute.Get();
}

double InstrRequestedDouble(const UTlAttrDoubleA& attribute)
{
    if (const auto* real = dynamic_cast<const UTlAttrCoherentDouble*>(&attribute)) {
        return real->Get(UTlVar::Status::Requested);
    }
    return attribute.Get();
}

// Keeps the numerically larger code, errors being above warnings above
// success.
void InstrKeepLarger(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(code) > static_cast<uint32_t>(status.GetCode())) {
        status = DDrStatus(code);
    }
}

template <typename Value> void InstrWriteAnswer(void* destination, Value value)
{
    std::memcpy(destination, &value, sizeof(value));
}

// The caller's array gets the ramps and sines as the module's memory keeps
// them, little-endian whatever the host, which is how the conversions read
// them back; the board hands them over as values.
template <typename Record> void InstrStoreRecords(Record* records, uint32_t count)
{
    // A record's fields lie in the order and width of its bytes, so on a
    // little-endian host the values already are those bytes.
    static_assert(sizeof(Record) == Record::Size);
    if constexpr (std::endian::native != std::endian::little) {
        for (uint32_t k = 0; k < count; ++k) {
            const Record record = records[k];
            record.ToBytes(reinterpret_cast<uint8_t*>(records + k));
        }
    }
}

bool InstrStartsWith(const std::string& text, std::string_view key)
{
    return text.compare(0, key.size(), key) == 0;
}

struct LoadTypeInfo
{
    int32_t elementSize;
    int32_t valueType;
};

constexpr LoadTypeInfo LoadTypeSamples{DTmSample::Size, 0x8000};
constexpr LoadTypeInfo LoadTypeRamps{DTmRamp::Size, 0x8001};
constexpr LoadTypeInfo LoadTypeSines{DTmSine::Size, 0x8002};
constexpr LoadTypeInfo LoadTypeHits{DTmHit::Size, 3};

} // namespace

DTmInstrTDC::DTmInstrTDC(const DDrInstrId& identifier, DDrDevice& device) : DTmInstrA(identifier, device)
{
    UTlDebug::LogCall("DTmInstrTDC::DTmInstrTDC()\n");
}

DTmInstrTDC::~DTmInstrTDC()
{
    UTlDebug::LogCall("DTmInstrTDC::~DTmInstrTDC()\n");
}

DDrInstr* DTmInstrTDC::Make(const DDrInstrId& identifier, DDrDevice* device)
{
    if (device == nullptr || dynamic_cast<const DTmDesc*>(device->GetDesc()) == nullptr) {
        return nullptr;
    }
    return new DTmInstrTDC(identifier, *device);
}

bool DTmInstrTDC::IsModel(int32_t model) const
{
    return GetDesc().GetDTmModelId() == model;
}

int32_t DTmInstrTDC::NbrInputs() const
{
    return std::clamp<int32_t>(GetDesc().GetNbrInputs(), 0, MaxInputs - 1);
}

template <typename Visit> void DTmInstrTDC::ForEachSetup(Visit visit)
{
    for (int32_t input = 0; input <= NbrInputs(); ++input) {
        if (m_channelSetups[input] != nullptr) {
            visit(*m_channelSetups[input]);
        }
    }
    for (UTlSetupBase* setup :
         {static_cast<UTlSetupBase*>(m_vetoSetup.get()), static_cast<UTlSetupBase*>(m_supportSetup.get()),
          static_cast<UTlSetupBase*>(m_memorySetup.get())}) {
        if (setup != nullptr) {
            visit(*setup);
        }
    }
}

void DTmInstrTDC::BackAnnotate()
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::BackAnnotate()\n", static_cast<void*>(this));
    ForEachSetup([](UTlSetupBase& setup) { setup.BackAnnotate(); });
}

void DTmInstrTDC::SaveSetup()
{
    UTlDebug::LogCall("DTmInstrTDC::SaveSetup()\n");
    ForEachSetup([](UTlSetupBase& setup) { setup.SaveSetup(); });
}

DDrStatus DTmInstrTDC::Update()
{
    UTlDebug::LogCall("DTmInstrTDC::Update()\n");
    ForEachSetup([](UTlSetupBase& setup) { setup.Update(); });
    SetModifiedFlag();
    return DDrStatus();
}

// Creation and life cycle

DDrStatus DTmInstrTDC::Create_Child(const DDrBoards& /*boards*/, DDrBoard* master,
                                    const DDrBoard::Visibility& visibility, bool /*placementAccepted*/)
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::Create()\n", static_cast<void*>(this));
    // A reset makes the instrument again on its own module, under the
    // instrument's lock alone, while an open on another thread reads the
    // master module of every instrument under the registry's: the board is
    // not written over with itself.
    auto* const board = dynamic_cast<DTmBoardTDC*>(master);
    if (m_board != board) {
        m_board = board;
    }
    DDrStatus status(MORVANE_ERROR_INTERNAL_DEVICENO_INVALID);
    if (m_board != nullptr) {
        status = m_board->Create(GetAttrList(), GetCalLogFile(), GetCalProgress(), DDrBoard::RoleSingleMaster,
                                 0, visibility, 0, -1);
    }
    const DTmDesc& desc = GetDesc();
    UTlAttrList& list = GetAttrList();
    m_channelSetups[0] = std::make_unique<DTmChannelSetupStd>(desc, list, -1);
    for (int32_t input = 1; input <= NbrInputs(); ++input) {
        m_channelSetups[input] = std::make_unique<DTmChannelSetupStd>(desc, list, input);
    }
    m_vetoSetup = std::make_unique<DTmChannelSetupVeto>(desc, list, -2);
    m_supportSetup = std::make_unique<DTmSupportSetupTDC>(list, desc);
    if (IsModel(DTmDesc::ModelJR576)) {
        m_memorySetup = std::make_unique<DTmMemorySetupStd>(desc, list);
    } else {
        m_memorySetup = std::make_unique<DTmMemorySetup>();
    }
    return status;
}

DDrStatus DTmInstrTDC::Clean_Child()
{
    for (auto& setup : m_channelSetups) {
        setup.reset();
    }
    m_vetoSetup.reset();
    m_supportSetup.reset();
    m_memorySetup.reset();
    return m_board != nullptr ? m_board->Clean() : DDrStatus();
}

DDrStatus DTmInstrTDC::Init_Child(const DDrInstrOptions& options, bool flag)
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::Init() DMA off: %d, flag: %d\n", static_cast<void*>(this),
                      options.m_dmaOff ? 1 : 0, flag ? 1 : 0);
    if (m_board == nullptr) {
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    }
    DDrStatus status = m_board->Init(options, flag);
    // The board's initialisation resets the module and so ends an operation
    // that was running; an initialisation made by a power cycle comes here
    // without passing through Reset.
    m_operationState = StateIdle;
    if (status.GetCode() == 0) {
        status = m_board->SelfCheck();
        if (status.GetCode() == 0) {
            GetDevice().SetDMAPermission(options.m_dmaOff ? DDrDevice::DMANever : DDrDevice::DMAFrom2Words,
                                         0);
        }
    }
    SetModifiedFlag();
    if (!DDrStatus::IsCriticalError(status.GetCode(), status.GetCriticalRequest())) {
        uint32_t acqMode = static_cast<uint32_t>(m_parameters.acqMode);
        status.KeepWorse(m_board->GetAcqMode(&acqMode));
        m_parameters.acqMode = static_cast<int32_t>(acqMode);
    }
    for (int32_t index = 0; index < DTmParametersTDC::NbrTimings; ++index) {
        m_parameters.corrections[index] = GetDesc().GetCorrection(index);
    }
    return status;
}

DDrStatus DTmInstrTDC::Reset()
{
    UTlDebug::LogCall("DTmInstrTDC::Reset()\n");
    if (AcqIsLocked()) {
        return MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED;
    }
    const DDrInstrOptions options = GetOptions();
    const DDrStatus status = Init(options, true);
    m_operationState = StateIdle;
    // The initialisation loads the module's logic again, which forgets the
    // acquisition it held; a reset refused for a locked one keeps it.
    m_acquisitionLost = true;
    return status;
}

DDrStatus DTmInstrTDC::ResetAndReinit(bool flag)
{
    if (GetMutex().IsAPIInUse(0, DDrInstrMutex::HeldTwice)) {
        return MORVANE_ERROR_INSTRUMENT_IN_USE;
    }
    if (AcqIsLocked()) {
        return MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED;
    }
    DDrStatus status = Remake([this, board = m_board, flag] {
        DDrStatus made = Clean();
        if (board != nullptr) {
            made.KeepWorse(board->ResetAndReinit(flag));
        }
        made.KeepWorse(Create(DDrBoards{board}, board, DDrBoard::Visibility{}, true));
        return made;
    });
    if (IsRemakePending()) {
        return status;
    }
    const DDrInstrOptions options = GetOptions();
    status.KeepWorse(Init(options, true));
    if (options.m_calibrateAtOpen) {
        status.KeepWorse(MvDrv_calibrate(0, 0, 0));
    }
    status.KeepWorse(Reset());
    m_operationState = StateIdle;
    return status;
}

DDrStatus DTmInstrTDC::PowerDevice_Child(bool on, const UTlIniFile& /*iniFile*/, const DDrGeoMap& /*geoMap*/)
{
    // The lock holds an acquisition for its program, and the power cycle
    // loses that acquisition: a lock left behind would only refuse the next
    // start. It is released while the board still answers (a board switched
    // off refuses it).
    DDrStatus status;
    if (AcqIsLocked()) {
        status = AcqUnlock();
    }
    const DDrStatus power = m_board->PowerDevice(on);
    if (on || !InstrIsError(power)) {
        m_acquisitionLost = true;
    }
    status.KeepWorse(power);
    return status;
}

DDrStatus DTmInstrTDC::MvDrv_suspendControl(bool suspend)
{
    return m_board->CloseDevice(suspend ? DDrBoard::CloseHibernate : DDrBoard::ClosePlain);
}

DDrStatus DTmInstrTDC::MvDrv_resumeControl()
{
    if (!IsSuspended()) {
        return DDrStatus();
    }
    DDrStatus status = m_board->OpenDevice();
    status.KeepWorse(Reset());
    return status;
}

bool DTmInstrTDC::IsSuspended() const
{
    return m_board == nullptr || !m_board->IsDeviceOpen();
}

DDrBoard* DTmInstrTDC::GetMasterP() const
{
    return m_board;
}

HW_Control* DTmInstrTDC::GetHW_Control()
{
    return m_board->GetHW_Control();
}

DDrStatus DTmInstrTDC::GetInstrumentGeoPos(int32_t* crate, int32_t* slot) const
{
    *crate = m_board->GetCrateNbr();
    *slot = m_board->GetPosInCrate();
    return DDrStatus();
}

// Information

DDrStatus DTmInstrTDC::MvDrv_getInstrumentData(char* name, int32_t* serial, int32_t* bus, int32_t* slot) const
{
    constexpr uint32_t NameBytes = 32;
    if (name != nullptr) {
        UTlFunc::ClipStringIntoChar(name, NameBytes, GetName());
    }
    if (serial != nullptr) {
        *serial = m_board->GetSerialNbr();
    }
    if (bus != nullptr) {
        *bus = m_board->GetBusNbr();
    }
    if (slot != nullptr) {
        *slot = m_board->GetSlotNbr();
    }
    return DDrStatus();
}

DDrStatus DTmInstrTDC::MvDrv_getInstrumentDataEx(char* name, uint32_t nameSize, char* serial,
                                                 uint32_t serialSize, uint32_t* bus, uint32_t* slot,
                                                 uint32_t* crate, uint32_t* posInCrate) const
{
    if (name != nullptr &&
        UTlFunc::ClipStringIntoChar(name, nameSize, GetName()) == MORVANE_ERROR_BUFFER_OVERFLOW) {
        return VI_ERROR_PARAMETER3;
    }
    if (serial != nullptr && UTlFunc::ClipStringIntoChar(serial, serialSize, GetDesc().GetSerial()) ==
                                 MORVANE_ERROR_BUFFER_OVERFLOW) {
        return VI_ERROR_PARAMETER5;
    }
    const auto fill = [](uint32_t* out, int32_t value) {
        if (out != nullptr) {
            *out = static_cast<uint32_t>(value);
        }
    };
    fill(bus, m_board->GetBusNbr());
    fill(slot, m_board->GetSlotNbr());
    fill(crate, m_board->GetCrateNbr());
    fill(posInCrate, m_board->GetPosInCrate());
    return DDrStatus();
}

DDrStatus DTmInstrTDC::MvDrv_getInstrumentInfo(const char* query, void* result)
{
    if (query == nullptr || result == nullptr) {
        return query == nullptr ? VI_ERROR_PARAMETER2 : VI_ERROR_PARAMETER3;
    }
    // The name matches in any case as in the C locale: a Turkish one keeps
    // a lower-case 'i' as it is.
    const Z_CLocaleScope cLocale;
    // The answer may go into the buffer that holds the key: the board reads
    // the key from this copy, taken before the answer starts.
    const std::string given(query, strnlen(query, InfoNameLimit));
    std::string key = given;
    std::transform(key.begin(), key.end(), key.begin(), [](char letter) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    });
    InstrWriteAnswer<int32_t>(result, 0);
    UTlAttrA* attribute = nullptr;
    if (!InstrIsError(GetAttrList().GetAttr(0, key.c_str(), MvAttrVisibilityPublic, attribute)) &&
        attribute != nullptr) {
        attribute->AssignVoidPointer(result);
        return DDrStatus();
    }
    if (InstrStartsWith(key, "CALTIME")) {
        InstrWriteAnswer<int32_t>(result, GetCalibrationTimeEstimate());
    } else if (InstrStartsWith(key, "INTERRUPTSTATUS")) {
        // A request the module never answered is no status word.
        uint32_t interrupt = 0;
        const DDrStatus read = GetDevice().InterruptStatus(&interrupt);
        if (InstrIsError(read)) {
            return read;
        }
        InstrWriteAnswer<uint32_t>(result, interrupt);
    } else if (InstrStartsWith(key, "NBRMODULESININSTRUMENT")) {
        InstrWriteAnswer<int32_t>(result, 1);
    } else if (InstrStartsWith(key, "NBREXTERNALTRIGGERS") || InstrStartsWith(key, "NBRINTERNALTRIGGERS")) {
        InstrWriteAnswer<int32_t>(result, 0);
    } else if (InstrStartsWith(key, "OPTIONS")) {
        return m_board->GetEnabledOptionsInfo(static_cast<char*>(result));
    } else if (InstrStartsWith(key, "ISDTMEEPROMUPTODATE")) {
        // The section is current when it has the layout this driver writes.
        InstrWriteAnswer<uint8_t>(result, GetDesc().GetDtmVersion() == BuiltDtmVersion ? 1 : 0);
    } else if (InstrStartsWith(key, "TEMPERATURE")) {
        int32_t celsius = 0;
        const DDrStatus read = GetTemperature(celsius);
        if (InstrIsError(read)) {
            return read;
        }
        InstrWriteAnswer<int32_t>(result, celsius);
    } else if (InstrStartsWith(key, "TDCRESOLUTION")) {
        InstrWriteAnswer<double>(result, IsModel(DTmDesc::ModelJR598) ? ResolutionJR598 : ResolutionOthers);
    } else {
        return m_board->GetInfo(given.c_str(), result);
    }
    return DDrStatus();
}

int32_t DTmInstrTDC::MvDrv_getNumberOfChannels() const
{
    return GetDesc().GetNbrInputs();
}

DDrStatus DTmInstrTDC::MvDrv_getVersion(int32_t item, int32_t* version) const
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::GetVersion(%d, %p)\n", static_cast<const void*>(this), item,
                      static_cast<void*>(version));
    DDrStatus status;
    uint32_t value = 0;
    switch (item) {
    case 0:
        break;
    case 1: {
        uint32_t driver = 0;
        status = GetDevice().GetVersion(&driver);
        value = ((driver & 0xFF00u) << 8) | (driver & 0xFFu);
        break;
    }
    case 2:
        value = static_cast<uint32_t>(GetDesc().GetVersionCommonEEPROM());
        break;
    case 3:
        value = static_cast<uint32_t>(static_cast<int32_t>(GetDesc().GetDtmVersion()));
        break;
    case 4:
    case 5:
        status = m_board->GetVersion(item, &value);
        break;
    default:
        status = DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
        break;
    }
    if (status.GetCode() == 0 && version != nullptr) {
        *version = static_cast<int32_t>(value);
    }
    return status;
}

DDrStatus DTmInstrTDC::MvDrv_getState(int32_t* state, uint16_t* locked, int32_t* /*third*/)
{
    return GetAcqState(state, locked);
}

int32_t DTmInstrTDC::GetCalibrationTimeEstimate() const
{
    return GetDesc().GetNbrTimings() * 800 + 1000;
}

DDrStatus DTmInstrTDC::GetTemperature(int32_t& celsius)
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::GetTemperature()\n", static_cast<void*>(this));
    double degrees = 0.0;
    const DDrStatus read = m_board->ReadTemperature(0, &degrees);
    celsius = static_cast<int32_t>(degrees);
    return read;
}

// Module service

DDrStatus DTmInstrTDC::MvDrv_configLogicDevice(char* device, char* file, int32_t modifier)
{
    constexpr int32_t ModifierEepromWritten = 3;
    const auto close = [&] {
        GetAttrList().Lock();
        if (modifier == 0) {
            SetModifiedFlag();
        }
    };
    GetAttrList().Unlock();
    // A load that an exception (out of memory) cuts short may have cleared
    // the FPGAs or loaded them in part: the next start loads the settings
    // all the same.
    DDrStatus status;
    try {
        status = m_board->ConfigLogicDevice(device, file, modifier);
    } catch (...) {
        close();
        throw;
    }
    close();
    // A load initialises the module again, which forgets the acquisition it
    // held; a load the board refused or could not make leaves its state.
    if (modifier == DTmSupportCntrlStd::ModifierLoad &&
        m_board->GetState() == DTmBoardTDC::StateInitialised) {
        m_acquisitionLost = true;
    }
    // The write took the name as the parser reads it ("EEPROM1DEV01" and
    // "eeprom1dev1" name the same device): the same reading decides here.
    DTmSupportCntrlStd::DeviceName parsed{};
    if (!InstrIsError(status) && modifier == ModifierEepromWritten && device != nullptr &&
        DTmSupportCntrlStd::ExtractDeviceType(device, parsed).GetCode() == 0 &&
        parsed.kind == DTmSupportCntrlStd::KindEeprom && parsed.block == 1 && parsed.device == 1) {
        m_supportSetup->InitCorrections();
        // The corrections are settings: the next start loads the new ones.
        SetModifiedFlag();
    }
    return status;
}

DDrStatus DTmInstrTDC::MvDrv_hardwareRegister(int32_t index, int32_t function, void* pointer)
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::HardwareRegister(%#06x, %d, %p)\n", static_cast<void*>(this), index,
                      function, pointer);
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DTmInstrTDC::MvDrv_logicDeviceIO(char*, int32_t, int32_t, int32_t*, int32_t, int32_t, bool)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DTmInstrTDC::MvDrv_setLEDColor(int32_t colour)
{
    UTlDebug::LogCall("DTmInstrTDC::SetLEDColor(%d)\n", colour);
    return m_board->SetLEDColor(colour);
}

DDrStatus DTmInstrTDC::MvDrv_GetRegister(int32_t module, const char* name, int32_t unused, uint32_t* value,
                                         uint16_t* locked)
{
    if (module != -1 && module != 0) {
        return VI_ERROR_PARAMETER2;
    }
    return GetAttrList().GetRegister(0, name, unused, value, locked);
}

DDrStatus DTmInstrTDC::MvDrv_SetRegister(int32_t module, const char* name, uint32_t unused, uint32_t value,
                                         uint16_t lock)
{
    if (module != -1 && module != 0) {
        return VI_ERROR_PARAMETER2;
    }
    return GetAttrList().SetRegister(0, name, unused, value, lock);
}

DDrStatus DTmInstrTDC::MvDrv_GetRegisterByAddr(int32_t, uint32_t, uint32_t, uint32_t, uint32_t*, uint16_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DTmInstrTDC::MvDrv_GetRegisterByAddrMulti(int32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                                    uint32_t*, uint16_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DTmInstrTDC::MvDrv_SetRegisterByAddr(int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint16_t)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DTmInstrTDC::SetTemperatureThreshold(int32_t /*threshold*/)
{
    GetDevice().SleepAWhile(TemperatureSettlingMicroseconds);
    uint32_t interrupt = 0;
    return GetDevice().InterruptStatus(&interrupt);
}

// Settings

DDrStatus DTmInstrTDC::SetLongIfDiffers(const char* name, int32_t value)
{
    UTlAttrA* found = nullptr;
    const DDrStatus status = GetAttrList().GetAttr(0, name, MvAttrVisibilityPrivate, found);
    auto* attribute = dynamic_cast<UTlAttrLongA*>(found);
    if (attribute == nullptr) {
        return InstrIsError(status) ? status : DDrStatus(MORVANE_ERROR_ATTR_NOT_FOUND);
    }
    // A value that waits written by name would come into force at the next
    // update, over the value asked for here: the request is replaced then
    // too, also when the value in force is already the one asked for.
    if (attribute->Get() == value && InstrRequestedLong(*attribute) == value) {
        return DDrStatus();
    }
    SetModifiedFlag();
    return attribute->Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus DTmInstrTDC::SetDoubleIfDiffers(const char* name, double value)
{
    UTlAttrA* found = nullptr;
    const DDrStatus status = GetAttrList().GetAttr(0, name, MvAttrVisibilityPrivate, found);
    auto* attribute = dynamic_cast<UTlAttrDoubleA*>(found);
    if (attribute == nullptr) {
        return InstrIsError(status) ? status : DDrStatus(MORVANE_ERROR_ATTR_NOT_FOUND);
    }
    // A value that is not a number differs from every value; a value that
    // waits written by name is replaced as in SetLongIfDiffers.
    const double present = attribute->Get();
    if (present == value && InstrRequestedDouble(*attribute) == value) {
        return DDrStatus();
    }
    SetModifiedFlag();
    return attribute->Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

int32_t DTmInstrTDC::GetLong(const char* name)
{
    int32_t value = 0;
    GetAttrList().GetAttrLong(0, name, &value);
    return value;
}

double DTmInstrTDC::GetDouble(const char* name)
{
    double value = 0.0;
    GetAttrList().GetAttrDouble(0, name, &value);
    return value;
}

DDrStatus DTmInstrTDC::ConfigMode(int32_t mode, int32_t modifier, int32_t flags)
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::ConfigMode(%d, %d, %#010x)\n", static_cast<void*>(this), mode,
                      modifier, static_cast<uint32_t>(flags));
    if ((modifier & ~1) != 0) {
        return VI_ERROR_PARAMETER3;
    }
    if ((flags & ~3) != 0) {
        return VI_ERROR_PARAMETER4;
    }
    const bool startCountFlag = (modifier & 1) != 0;
    int32_t startCount = 0;
    if (IsModel(DTmDesc::ModelJR576)) {
        if ((mode != 0 && mode != 2) || !startCountFlag) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
    } else {
        if (static_cast<uint32_t>(mode) > 1) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        if (!startCountFlag) {
            startCount = StartCountOne;
        } else if (IsModel(DTmDesc::ModelJR596)) {
            startCount = StartCountJR596;
        } else if (IsModel(DTmDesc::ModelJR598)) {
            startCount = StartCountJR598;
        }
    }
    DDrStatus status = SetLongIfDiffers("tcAcqType", mode);
    status.KeepWorse(SetLongIfDiffers("ckReference", (flags & 1) != 0 ? ClockExternal : ClockInternal));
    status.KeepWorse(SetLongIfDiffers("tcTestTrigger", (flags >> 1) & 1));
    status.KeepWorse(SetLongIfDiffers("tcStartCount", startCount));
    status.KeepWorse(m_supportSetup->Update());
    return status;
}

DDrStatus DTmInstrTDC::GetMode(int32_t* mode, int32_t* modifier, int32_t* flags)
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::GetMode(%p, %p, %p)\n", static_cast<void*>(this),
                      static_cast<void*>(mode), static_cast<void*>(modifier), static_cast<void*>(flags));
    *mode = GetLong("tcAcqType");
    *modifier = GetLong("tcStartCount") != StartCountOne ? 1 : 0;
    *flags = (GetLong("ckReference") == ClockExternal ? 1 : 0) | (GetLong("tcTestTrigger") != 0 ? 2 : 0);
    return DDrStatus();
}

DDrStatus DTmInstrTDC::ConfigAcqConditions(double timeout, int32_t flags, int32_t /*reserved*/)
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::ConfigAcqConditions(%f, %d, %d)\n", static_cast<void*>(this), timeout,
                      flags, 0);
    DDrStatus status = SetDoubleIfDiffers("tcTimeout", timeout);
    status.KeepWorse(SetLongIfDiffers("tcTimeoutMode", flags & 1));
    status.KeepWorse(m_supportSetup->Update());
    return status;
}

DDrStatus DTmInstrTDC::GetAcqConditions(double* timeout, int32_t* flags, int32_t* reserved)
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::GetAcqConditions(%p, %p, %p)\n", static_cast<void*>(this),
                      static_cast<void*>(timeout), static_cast<void*>(flags), static_cast<void*>(reserved));
    if (timeout != nullptr) {
        *timeout = GetDouble("tcTimeout");
    }
    if (flags != nullptr) {
        *flags = GetLong("tcTimeoutMode") == 1 ? 1 : 0;
    }
    return DDrStatus();
}

DDrStatus DTmInstrTDC::ConfigMemorySwitch(int32_t switchEnable, int32_t countEvent, int32_t sizeMemory)
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::ConfigMemorySwitch(%d, %d, %d)\n", static_cast<void*>(this),
                      switchEnable, countEvent, sizeMemory);
    auto* memory = dynamic_cast<DTmMemorySetupStd*>(m_memorySetup.get());
    if (memory == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    int32_t kind = 0;
    switch (switchEnable) {
    case 1:
        kind = 0;
        break;
    case 2:
        kind = 1;
        break;
    case 4:
        kind = 2;
        break;
    default:
        return VI_ERROR_PARAMETER2;
    }
    // A value that waits written by name is replaced as in SetLongIfDiffers,
    // or the next update would put it in force over the one asked for here.
    DDrStatus status;
    if (memory->GetSwitchEnable() != kind || memory->GetRequestedSwitchEnable() != kind) {
        status.KeepWorse(memory->SetSwitchEnable(kind));
        SetModifiedFlag();
    }
    if (memory->GetNbrEventSwitch() != countEvent || memory->GetRequestedNbrEventSwitch() != countEvent) {
        status.KeepWorse(memory->SetNbrEventSwitch(countEvent));
        if (memory->GetSwitchEnable() == 1) {
            SetModifiedFlag();
        }
    }
    if (memory->GetMemSizeSwitch() != sizeMemory || memory->GetRequestedMemSizeSwitch() != sizeMemory) {
        status.KeepWorse(memory->SetMemSizeSwitch(sizeMemory));
        if (memory->GetSwitchEnable() == 2) {
            SetModifiedFlag();
        }
    }
    status.KeepWorse(memory->Update());
    return status;
}

DDrStatus DTmInstrTDC::GetMemorySwitch(int32_t* switchEnable, int32_t* countEvent, int32_t* sizeMemory)
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::GetMemorySwitch(%p, %p, %p)\n", static_cast<void*>(this),
                      static_cast<void*>(switchEnable), static_cast<void*>(countEvent),
                      static_cast<void*>(sizeMemory));
    const auto* memory = dynamic_cast<const DTmMemorySetupStd*>(m_memorySetup.get());
    if (memory == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (switchEnable != nullptr) {
        *switchEnable = 1 << std::clamp(memory->GetSwitchEnable(), 0, 2);
    }
    if (countEvent != nullptr) {
        *countEvent = memory->GetNbrEventSwitch();
    }
    if (sizeMemory != nullptr) {
        *sizeMemory = memory->GetMemSizeSwitch();
    }
    return DDrStatus();
}

UTlSetupBase* DTmInstrTDC::GetSetupOfChannel(int32_t index)
{
    if (index == -2) {
        return m_vetoSetup.get();
    }
    if (index == -1) {
        index = 0;
    }
    if (index < 0 || index > NbrInputs()) {
        return nullptr;
    }
    return m_channelSetups[index].get();
}

DTmSupportSetupA* DTmInstrTDC::GetSetupOfSupport()
{
    return m_supportSetup.get();
}

uint32_t DTmInstrTDC::MakeInputFlags() const
{
    UTlDebug::LogCall("DTmInstrTDC::MakeInputFlags()\n");
    uint32_t flags = 0;
    for (int32_t input = 0; input <= NbrInputs(); ++input) {
        if (m_channelSetups[input] != nullptr &&
            m_channelSetups[input]->GetActivation() == DTmChannelSetupA::Enabled) {
            flags |= 1u << input;
        }
    }
    UTlDebug::LogCall("DTmInstrTDC::MakeInputFlags() => %#x\n", flags);
    return flags;
}

uint32_t DTmInstrTDC::MakeInputFlags(uint32_t timingFlags) const
{
    UTlDebug::LogCall("DTmInstrTDC::MakeInputFlags(%#x)\n", timingFlags);
    uint32_t flags = 0;
    for (int32_t timing = 0; timing <= GetDesc().GetNbrTimings() && timing < 32; ++timing) {
        if ((timingFlags & (1u << timing)) != 0) {
            flags |= 1u << TimingToInputNumber(timing);
        }
    }
    UTlDebug::LogCall("DTmInstrTDC::MakeInputFlags(%#x) => %#x\n", timingFlags, flags);
    return flags;
}

uint32_t DTmInstrTDC::MakeTimingFlags(uint32_t inputFlags) const
{
    UTlDebug::LogCall("DTmInstrTDC::MakeTimingFlags(%#x)\n", inputFlags);
    uint32_t flags = 0;
    for (int32_t timing = 0; timing <= GetDesc().GetNbrTimings() && timing < 32; ++timing) {
        const int32_t input = TimingToInputNumber(timing);
        if (input >= 0 && input < 32 && (inputFlags & (1u << input)) != 0) {
            flags |= 1u << timing;
        }
    }
    UTlDebug::LogCall("DTmInstrTDC::MakeTimingFlags(%#x) => %#x\n", inputFlags, flags);
    return flags;
}

int32_t DTmInstrTDC::MakeParameters(DTmParametersTDC* parameters)
{
    parameters->timingEnable = static_cast<int32_t>(MakeTimingFlags(MakeInputFlags()));
    DDrStatus status;
    InstrKeepLarger(status, m_supportSetup->MakeParameters(parameters));
    for (int32_t timing = 0; timing < DTmParametersTDC::NbrTimings; ++timing) {
        const int32_t input = TimingToInputNumber(timing);
        if (input >= 0 && input < MaxInputs && m_channelSetups[input] != nullptr) {
            InstrKeepLarger(status, m_channelSetups[input]->MakeParameters(parameters, timing));
        }
    }
    InstrKeepLarger(status, m_vetoSetup->MakeParameters(parameters, -2));
    InstrKeepLarger(status, m_memorySetup->MakeParameters(*parameters));
    return status.GetCode();
}

// Acquisition

bool DTmInstrTDC::AcqIsLocked() const
{
    return m_board != nullptr && m_board->AcqIsLocked();
}

DDrStatus DTmInstrTDC::AcqLock()
{
    return m_board->AcqLock();
}

DDrStatus DTmInstrTDC::AcqUnlock()
{
    return m_board->AcqUnlock();
}

DDrStatus DTmInstrTDC::AcqForceTrigger()
{
    if (!IsModel(DTmDesc::ModelJR576)) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_board->AcqForceTrigger();
}

DDrStatus DTmInstrTDC::GetAcqState(int32_t* state, uint16_t* locked)
{
    MvAcqStatus acqState = MvAcqDone;
    bool acqLocked = false;
    const DDrStatus status = m_board->GetAcqState(&acqState, &acqLocked);
    const bool failed = InstrIsError(status);
    if (state != nullptr) {
        *state = failed ? 0 : static_cast<int32_t>(acqState);
    }
    if (locked != nullptr) {
        *locked = !failed && acqLocked ? 1 : 0;
    }
    return status;
}

DDrStatus DTmInstrTDC::LoadSetupsIfChanged()
{
    if (!IsLoadNeeded()) {
        return DDrStatus();
    }
    DTmParametersTDC parameters = DTmParametersTDC::Default;
    DDrStatus status(MakeParameters(&parameters));
    if (InstrIsError(status)) {
        return status;
    }
    status.KeepWorse(m_board->Prepare(parameters));
    if (InstrIsError(status)) {
        return status;
    }
    m_parameters = parameters;
    SetLoaded();
    BackAnnotate();
    SaveSetup();
    return status;
}

DDrStatus DTmInstrTDC::WaitUntilArmed(DDrStatus status)
{
    int32_t state = 0;
    status.KeepWorse(GetAcqState(&state, nullptr));
    const auto waiting = [&state] { return state == MvAcqStopped || state == MvAcqStarted || state < 0; };
    for (int32_t poll = 0; poll < ArmedPollLimit && waiting() && !InstrIsError(status); ++poll) {
        GetDevice().SleepAWhile(ArmedPollMicroseconds);
        status.KeepWorse(GetAcqState(&state, nullptr));
    }
    const auto code = static_cast<uint32_t>(status.GetCode());
    if ((state == MvAcqTriggered || state == MvAcqDone) &&
        code < static_cast<uint32_t>(MORVANE_WARN_UNEXPECTED_TRIGGER)) {
        status = DDrStatus(MORVANE_WARN_UNEXPECTED_TRIGGER);
    } else if (waiting() && code < static_cast<uint32_t>(MORVANE_ERROR_ACQ_TIMEOUT)) {
        status = DDrStatus(MORVANE_ERROR_ACQ_TIMEOUT);
    }
    return status;
}

DDrStatus DTmInstrTDC::OperationStart(int32_t mode, int32_t flags, int32_t params, int32_t /*reserved*/,
                                      bool noLockCheck)
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::OperationStart()\n", static_cast<void*>(this));
    if (m_operationState == StateRunning) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    if (mode > 1) {
        return VI_ERROR_PARAMETER2;
    }
    if ((flags & ~1) != 0) {
        return VI_ERROR_PARAMETER3;
    }
    if (params != 0) {
        return VI_ERROR_PARAMETER4;
    }
    if (!noLockCheck && AcqIsLocked()) {
        return MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED;
    }
    const bool lock = (flags & 1) != 0;
    if (lock && !GetDesc().GetSingleShotSupported()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status = LoadSetupsIfChanged();
    if (InstrIsError(status)) {
        return status;
    }
    if (lock && AcqLock().GetCode() != 0) {
        return MORVANE_ERROR_INSTRUMENT_ACQ_NOT_LOCKED;
    }
    const auto takeBack = [&] {
        if (lock) {
            AcqUnlock();
        }
        m_board->Unarm();
        m_board->Stop();
    };
    try {
        const DDrStatus started = m_board->Start();
        if (started.GetCode() != MORVANE_ERROR_INSTRUMENT_RUNNING) {
            status.KeepWorse(started);
        }
        if (!InstrIsError(status)) {
            status.KeepWorse(m_board->Rearm());
        }
        if (mode == 1 && !InstrIsError(status)) {
            status = WaitUntilArmed(status);
        }
    } catch (...) {
        // A start that runs out of memory gives the lock back and stops the
        // board as a start that fails does: the lock left held refused every
        // later start.
        takeBack();
        throw;
    }
    if (!InstrIsError(status) || status.GetCode() == MORVANE_ERROR_INSTRUMENT_RUNNING) {
        m_operationState = StateRunning;
        m_acquisitionLost = false;
        ++m_operationsStarted;
        return status;
    }
    takeBack();
    return status;
}

DDrStatus DTmInstrTDC::OperationRunning(bool* running)
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::OperationRunning(%p)\n", static_cast<void*>(this),
                      static_cast<void*>(running));
    if (m_operationState != StateRunning) {
        *running = false;
        return DDrStatus();
    }
    DTmBoardTDC::DTmBoardState state = DTmBoardTDC::StateOff;
    const DDrStatus status = m_board->TestForEndOfAcq(&state);
    if (state != DTmBoardTDC::StateArmed) {
        if (state != DTmBoardTDC::StateBankReady) {
            m_board->Stop();
        }
        m_operationState = StateEnded;
    }
    *running = state == DTmBoardTDC::StateArmed;
    return status;
}

DDrStatus DTmInstrTDC::WaitForOperationEnd(int32_t timeoutMs)
{
    UTlDebug::LogCall("DTmInstrTDC::WaitForOperationEnd(%d)\n", timeoutMs);
    if (m_operationState != StateRunning) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    DTmBoardTDC::DTmBoardState state = DTmBoardTDC::StateOff;
    const uint32_t started = m_operationsStarted;
    DDrStatus status = m_board->WaitForEndOfAcq(&GetMutex(), &state, static_cast<uint32_t>(timeoutMs));
    // Another thread stopped the operation meanwhile, and may have started
    // the next one, which this wait did not see end.
    if (m_operationState != StateRunning || started != m_operationsStarted) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    // A wait whose request failed (a signal, a device put off or gone)
    // tells nothing of the acquisition, which the board still has armed: it
    // runs on. A word read as all ones still ends it.
    if (InstrIsError(status) && state == DTmBoardTDC::StateArmed &&
        status.GetCode() != MORVANE_ERROR_IO_READ) {
        return status;
    }
    if (status.GetCode() != MORVANE_ERROR_ACQ_TIMEOUT) {
        m_operationState = StateEnded;
        return status;
    }
    if (state == DTmBoardTDC::StateArmed) {
        return status;
    }
    if (state != DTmBoardTDC::StateBankReady) {
        status.KeepWorse(m_board->Stop());
    }
    m_operationState = StateEnded;
    return status;
}

DDrStatus DTmInstrTDC::OperationStop()
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::OperationStop()\n", static_cast<void*>(this));
    DDrStatus status;
    const DDrStatus unarmed = m_board->Unarm();
    if (unarmed.GetCode() != MORVANE_ERROR_INSTRUMENT_STOPPED) {
        status.KeepWorse(unarmed);
    }
    if (InstrIsError(status)) {
        return status;
    }
    status.KeepWorse(m_board->Stop());
    if (!InstrIsError(status)) {
        m_operationState = StateEnded;
    }
    return status;
}

DDrStatus DTmInstrTDC::ProcessingStart(int32_t, int32_t)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DTmInstrTDC::ProcessingStop()
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DTmInstrTDC::WaitForProcessingEnd(int32_t)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

// Readout

DDrStatus DTmInstrTDC::ReadData(int32_t channel, MvT3ReadParameters* readPar, MvT3DataDescriptor* dataDesc)
{
    UTlDebug::LogCall("DTmInstrTDC::ReadData(%d, %p, %p)\n", channel, static_cast<void*>(readPar),
                      static_cast<void*>(dataDesc));
    if (readPar == nullptr || dataDesc == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    // A refused read returns no values: the caller's descriptor may still
    // count those of its read before.
    const auto refuse = [dataDesc](const DDrStatus& refusal) {
        dataDesc->nbrValues = 0;
        return refusal;
    };
    if (readPar->dataArray == nullptr) {
        return refuse(MORVANE_ERROR_DATA_ARRAY);
    }
    if (m_operationState == StateRunning) {
        return refuse(MORVANE_ERROR_INSTRUMENT_RUNNING);
    }
    if (readPar->readMode > ReadModeLimit) {
        return refuse(MORVANE_ERROR_READMODE);
    }
    uint32_t acqMode = static_cast<uint32_t>(m_parameters.acqMode);
    DDrStatus status = m_board->GetAcqMode(&acqMode);
    if (InstrIsError(status)) {
        return refuse(status);
    }
    if (acqMode == 0 || m_acquisitionLost) {
        return refuse(MORVANE_ERROR_NO_DATA);
    }
    const uint32_t readModeBit = 1u << (static_cast<uint32_t>(readPar->readMode) & 0x1Fu);
    uint32_t supported = 0;
    GetDesc().GetModeReadSupported(acqMode, &supported);
    if ((supported & readModeBit) == 0) {
        return refuse(MORVANE_ERROR_READMODE);
    }
    int32_t loadType = 0;
    GetDesc().GetModeLoad(acqMode, readModeBit, &loadType);
    dataDesc->dataPtr = readPar->dataArray;
    dataDesc->nbrValues = static_cast<int32_t>(readPar->dataSizeInBytes);
    // A read that runs out of memory (an exception) fails as a refused one:
    // the room's size, counted as values, would describe records never read.
    try {
        InstrKeepLarger(status, LoadData(loadType, *readPar, dataDesc).GetCode());
        if (InstrIsError(status)) {
            dataDesc->nbrValues = 0;
            return status;
        }
        if (readModeBit != (1u << ReadModeRaw)) {
            InstrKeepLarger(status, ComputeTimes(loadType, readPar->dataType, dataDesc).GetCode());
            if (InstrIsError(status)) {
                dataDesc->nbrValues = 0;
            }
        }
    } catch (...) {
        dataDesc->nbrValues = 0;
        throw;
    }
    return status;
}

DDrStatus DTmInstrTDC::LoadData(int32_t loadType, const MvT3ReadParameters& readPar,
                                MvT3DataDescriptor* dataDesc)
{
    LoadTypeInfo info{};
    switch (loadType) {
    case 1:
        info = LoadTypeSamples;
        break;
    case 2:
        info = LoadTypeRamps;
        break;
    case 3:
        info = LoadTypeSines;
        break;
    case 4:
        info = LoadTypeHits;
        break;
    default:
        return MORVANE_ERROR_READMODE;
    }
    // The room behind the aligned start, never the unrounded size.
    const DTmReadBuffer buffer(readPar.dataArray, readPar.dataSizeInBytes);
    uint32_t count = buffer.GetCapacity(static_cast<uint32_t>(info.elementSize));
    uint32_t flags = 0;
    DDrStatus status;
    switch (loadType) {
    case 1:
        status = m_board->ReadSamples(static_cast<DTmSample*>(buffer.GetStart()), &count, &flags);
        break;
    case 2:
        status = m_board->ReadRamps(static_cast<DTmRamp*>(buffer.GetStart()), &count, &flags);
        InstrStoreRecords(static_cast<DTmRamp*>(buffer.GetStart()), count);
        break;
    case 3:
        status = m_board->ReadSines(static_cast<DTmSine*>(buffer.GetStart()), &count, &flags);
        InstrStoreRecords(static_cast<DTmSine*>(buffer.GetStart()), count);
        break;
    default:
        status = m_board->ReadHits(static_cast<DTmHit*>(buffer.GetStart()), &count, &flags);
        break;
    }
    dataDesc->dataPtr = buffer.GetStart();
    dataDesc->nbrValues =
        static_cast<int32_t>(std::min<uint32_t>(count, std::numeric_limits<int32_t>::max()));
    dataDesc->valueSize = info.elementSize;
    dataDesc->valueType = info.valueType;
    dataDesc->readFlags = flags;
    return status;
}

DDrStatus DTmInstrTDC::ComputeTimes(int32_t loadType, int32_t dataType, MvT3DataDescriptor* dataDesc) const
{
    if (loadType == 1 || loadType == 4) {
        return DDrStatus();
    }
    if (loadType == 2 && dataType == DataTypeInt32) {
        return DTmConversion::RampsToInt32(*dataDesc, m_parameters);
    }
    if (loadType == 2 && dataType == DataTypeReal64) {
        return DTmConversion::RampsToReal64(*dataDesc, m_parameters);
    }
    if (loadType == 3 && dataType == DataTypeReal64) {
        return DTmConversion::SinesToReal64(*dataDesc, m_parameters, m_board->GetCaliberSine());
    }
    return MORVANE_ERROR_NOT_SUPPORTED;
}

// Calibration

DDrStatus DTmInstrTDC::MvDrv_calibrate(int32_t type, int32_t modifier, int32_t flags)
{
    UTlDebug::LogCall("DTmInstrTDC(%p)::Calibrate()\n", static_cast<void*>(this));
    // Another call in progress on the instrument (a client's progress
    // callback inside this calibration) would run a calibration through the
    // one under way, which then shows as ended and can no longer be
    // cancelled.
    if (GetMutex().IsAPIInUse(0, DDrInstrMutex::HeldTwice)) {
        return MORVANE_ERROR_INSTRUMENT_IN_USE;
    }
    if (AcqIsLocked()) {
        return MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED;
    }
    DTmBoardTDC::DTmBoardState state = DTmBoardTDC::StateOff;
    DDrStatus status = m_board->TestForEndOfAcq(&state);
    if (InstrIsError(status)) {
        return status;
    }
    if (state == DTmBoardTDC::StateArmed || state == DTmBoardTDC::StateBankReady) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    // This look at the module saw the end of an operation that no poll or
    // wait has seen yet, and the module no longer counts it armed: the
    // operation has ended, whether the calibration's acquisitions take the
    // module after it or the calibration is refused for its arguments. Left
    // running, a start after it would be refused as running, and so would a
    // read of what the module still holds.
    if (m_operationState == StateRunning) {
        m_operationState = StateEnded;
    }
    if (static_cast<uint32_t>(type) > 9) {
        return VI_ERROR_PARAMETER2;
    }
    if (modifier != 0) {
        return VI_ERROR_PARAMETER3;
    }
    if ((flags & ~3) != 0) {
        return VI_ERROR_PARAMETER4;
    }
    status.KeepWorse(CalibrateBoard(type, flags));
    return status;
}

DDrStatus DTmInstrTDC::CalibrateBoard(int32_t type, int32_t flags)
{
    const DDrCalFlags calFlags(type, 0, flags);
    UTlLogFile& log = GetCalLogFile();
    const bool logged = calFlags.IsLogFileEnabled();
    log.Clear();
    log.SetIsForSave(logged);
    UTlTimer timer;
    timer.Start();
    std::string logName = DDrCalLogName(GetDesc().GetSerial().substr(0, SerialTextLimit));
    DDrStatus status;
    if (logged) {
        status.KeepWorse(log.Append(MakeCalLogHeader(logName.c_str(), calFlags).c_str()));
    }
    DDrCalProgress& progress = GetCalProgress();
    progress.InitDevice(1);
    DTmParametersTDC parameters = DTmParametersTDC::Default;
    const DDrStatus made(MakeParameters(&parameters));
    if (InstrIsError(made)) {
        return made;
    }
    progress.InitFamily(1);
    progress.Start();
    progress.Show();
    // The calibration loads its own settings into the module: the next start
    // loads the user's again, however the calibration ends, by an exception
    // too. Its acquisitions take the module's memory, so the records of the
    // user's last acquisition are gone.
    SetModifiedFlag();
    m_acquisitionLost = true;
    try {
        status.KeepWorse(m_board->Calibrate(parameters, calFlags, progress, log));
    } catch (...) {
        // An exception (out of memory) ends the calibration as a return
        // does: its progress reads -1 again and no calibration runs.
        progress.Hide();
        progress.End();
        throw;
    }
    progress.NextDevice();
    SetModifiedFlag();
    progress.Hide();
    progress.End();
    timer.Stop();
    if (logged) {
        status.KeepWorse(AddFooterAndSave(logName.c_str(), status, 1, timer));
    }
    return status;
}
