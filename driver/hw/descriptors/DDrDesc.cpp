#include "DDrDesc.h"

#include <algorithm>
#include <cstring>

#include "DDrModel.h"
#include "DDrModelList.h"
#include "UTlCrt.h"

namespace {

constexpr char DescInvalidEepromText[] = "<Invalid EEPROM>";
constexpr int32_t DescIdentifierLength = 12;
constexpr int32_t DescSerialBeginLength = 6;
// The layout version this driver writes, and the first that stores the model
// id and the serial prefix.
constexpr int16_t DescCommonLayoutVersion = 6;
constexpr int16_t DescFirstVersionWithModelId = 6;
constexpr int16_t DescFirstVersionWithSerialBegin = 5;
constexpr char DescOldSerialBegin[] = "CH000";
// Modules of this identifier predate the model id in the EEPROM.
constexpr char DescIdentifierR3659E[] = "R3659E";
// The newest driver version this library answers for: 4.17.5.
constexpr uint8_t DescDriverMajor = 4;
constexpr uint8_t DescDriverMinor = 17;
constexpr uint8_t DescDriverRelease = 5;

} // namespace

DDrDesc::DDrDesc(MvIface iface, MvDevType devType)
{
    using Var = DDrDescVarA;
    DDrDescVarMap& vars = Vars();
    m_vendorID =
        std::make_unique<DDrDescVar<int16_t>>(vars, "vendorID", 16, 0, 0, Var::Fixed, iface, devType);
    m_deviceID =
        std::make_unique<DDrDescVar<uint16_t>>(vars, "deviceID", 16, 0, 16, Var::Fixed, iface, devType);
    m_ident = std::make_unique<DDrDescVarArray<char>>(vars, "ident", 8, 17, 0, DescIdentifierLength,
                                                      Var::ShiftByLongLoad, false, iface, devType);
    m_serNo =
        std::make_unique<DDrDescVar<int32_t>>(vars, "serNo", 32, 21, 0, Var::ShiftByLongLoad, iface, devType);
    m_devType = std::make_unique<DDrDescVar<MvDevType>>(vars, "devType", 16, 22, 0, Var::ShiftByLongLoad,
                                                        iface, devType);
    m_comVersn = std::make_unique<DDrDescVar<int16_t>>(vars, "comVersn", 16, 22, 16, Var::ShiftByLongLoad,
                                                       iface, devType);
    m_cpldVersn = std::make_unique<DDrDescVar<int16_t>>(vars, "cpldVersn", 16, 23, 0, Var::ShiftByLongLoad,
                                                        iface, devType);
    m_iFaceType = std::make_unique<DDrDescVar<MvIface>>(vars, "iFaceType", 4, 23, 16, Var::ShiftByLongLoad,
                                                        iface, devType);
    m_drvrMaj = std::make_unique<DDrDescVar<uint8_t>>(vars, "drvrMaj", 8, 87, 0, Var::ShiftByLongLoad, iface,
                                                      devType);
    m_drvrMin = std::make_unique<DDrDescVar<uint8_t>>(vars, "drvrMin", 8, 87, 8, Var::ShiftByLongLoad, iface,
                                                      devType);
    m_drvrRel = std::make_unique<DDrDescVar<uint8_t>>(vars, "drvrRel", 8, 87, 16, Var::ShiftByLongLoad, iface,
                                                      devType);
    m_serBeg = std::make_unique<DDrDescVarArray<char>>(vars, "serBeg", 8, 98, 0, DescSerialBeginLength,
                                                       Var::Fixed, false, iface, devType);
    m_modelIdVar =
        std::make_unique<DDrDescVar<DDrModelId>>(vars, "modelId", 8, 100, 16, Var::Fixed, iface, devType);
}

DDrDesc::~DDrDesc() = default;

void DDrDesc::BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                 const DDrModel& model, const uint8_t* data, const uint16_t* words)
{
    DDrDescA::BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    const bool second = model.altVendor == 1;
    m_vendorID->Set(static_cast<int16_t>(second ? VendorIdSecond : VendorIdMaker));
    m_deviceID->Set(second ? DeviceIdSecond : 0);
    m_identifier = model.name;
    std::size_t const beginLength = serialBegin == nullptr ? 0 : strnlen(serialBegin, DescSerialBeginLength);
    for (std::size_t index = 0; index < beginLength; ++index) {
        m_serBeg->Set(static_cast<int32_t>(index), serialBegin[index]);
    }
    m_serNo->Set(serialNumber);
    m_devType->Set(model.devType);
    m_cpldVersn->Set(cpldVersion);
    m_comVersn->Set(DescCommonLayoutVersion);
    m_iFaceType->Set(model.iface);
    m_modelIdVar->Set(model.modelId);
    m_modelId = model.modelId;
    m_serial = FormatSerial();
}

// The identifier reaches the image only here, so that a built descriptor
// codes the model name it was built for.
void DDrDesc::CodeIntoRaw(int32_t* image) const
{
    const int32_t length = static_cast<int32_t>(
        std::min<std::size_t>(m_identifier.size(), static_cast<std::size_t>(DescIdentifierLength)));
    for (int32_t index = 0; index < length; ++index) {
        m_ident->Set(index, m_identifier[static_cast<std::size_t>(index)]);
    }
    DDrDescA::CodeIntoRaw(image);
}

void DDrDesc::DecodeFromRaw(const int32_t* image)
{
    DDrDescA::DecodeFromRaw(image);
    if (!DDrDesc::IsValid()) {
        m_identifier = DescInvalidEepromText;
        m_serial = DescInvalidEepromText;
        m_modelId = DDrModelIdUnknown;
        return;
    }
    m_identifier = CharsUpToZero(*m_ident);
    m_serial = FormatSerial();
    if (m_comVersn->Get() >= DescFirstVersionWithModelId) {
        m_modelId = m_modelIdVar->Get();
        return;
    }
    m_modelId = DDrModelList::GetModelFromName(m_identifier).modelId;
    if (m_modelId == DDrModelIdUnknown && m_identifier == DescIdentifierR3659E) {
        m_modelId = DDrModelIdR3659E663;
    }
}

int32_t DDrDesc::GetSerialEndAddr() const
{
    return m_serNo->GetAddressBase();
}

std::string& DDrDesc::GetEepromInfos(std::string& text) const
{
    return text;
}

std::string& DDrDesc::GetEepromVersion(std::string& text) const
{
    char piece[32];
    if (UTlCrt::snprintf(piece, sizeof piece, "C%02d", static_cast<int>(m_comVersn->Get())) > 0) {
        text += piece;
    }
    return text;
}

bool DDrDesc::IsValid() const
{
    const uint16_t deviceId = m_deviceID->Get();
    return (deviceId == 0 || deviceId == DeviceIdSecond) && IsValidVendorId(GetVendorID());
}

bool DDrDesc::IsCrcOk() const
{
    return true;
}

bool DDrDesc::IsSameVersion(const DDrDescA& other) const
{
    const auto* desc = dynamic_cast<const DDrDesc*>(&other);
    return desc != nullptr && desc->GetVersionCommonEEPROM() == GetVersionCommonEEPROM();
}

// A module that names a 4.x driver is supported up to this driver's own
// version; any other major version, unprogrammed 0 included, is supported.
bool DDrDesc::IsSupported() const
{
    if (!IsValid()) {
        return false;
    }
    if (m_drvrMaj->Get() != DescDriverMajor) {
        return true;
    }
    const uint8_t minor = m_drvrMin->Get();
    return minor < DescDriverMinor || (minor == DescDriverMinor && m_drvrRel->Get() <= DescDriverRelease);
}

bool DDrDesc::IsOptionPresent(const MvModelOption&) const
{
    return false;
}

bool DDrDesc::IsCompatible(const DDrDescA& other) const
{
    const auto* desc = dynamic_cast<const DDrDesc*>(&other);
    return desc != nullptr && desc->GetInterfaceType() == GetInterfaceType() &&
           desc->GetDeviceType() == GetDeviceType();
}

void DDrDesc::AddOption(const MvModelOption&) {}

DDrDesc::BoardType DDrDesc::GetBoardType() const
{
    return BoardTypeNone;
}

DDrModelId DDrDesc::GetModelId() const
{
    return m_modelId;
}

bool DDrDesc::IsValidVendorId(uint32_t vendorId)
{
    return vendorId == 0 || vendorId == VendorIdMaker || vendorId == VendorIdSecond;
}

std::string& DDrDesc::GetDDrEepromInfos(std::string& text) const
{
    text.clear();
    char piece[1000];
    if (UTlCrt::snprintf(piece, sizeof piece,
                         "VendorID 0x%04x     DeviceID   0x%04x  ModelId 0x%02x  Identifier = { %s }\n",
                         static_cast<unsigned>(GetVendorID()), static_cast<unsigned>(GetDeviceID()),
                         static_cast<unsigned>(GetModelId()), m_identifier.c_str()) > 0) {
        text += piece;
    }
    if (UTlCrt::snprintf(piece, sizeof piece, "SerNo '%s'  DeviceType 0x%04x  Eeprom 'C%02d'",
                         m_serial.c_str(), static_cast<unsigned>(GetDeviceType()),
                         static_cast<int>(m_comVersn->Get())) > 0) {
        text += piece;
    }
    if (m_cpldVersn->Get() != -1 &&
        UTlCrt::snprintf(piece, sizeof piece, "  CPLD v%d", static_cast<int>(m_cpldVersn->Get())) > 0) {
        text += piece;
    }
    return text;
}

std::string DDrDesc::GetSerialBegin() const
{
    if (m_comVersn->Get() < DescFirstVersionWithSerialBegin) {
        return DescOldSerialBegin;
    }
    return CharsUpToZero(*m_serBeg);
}

MvIface DDrDesc::GetInterfaceType() const
{
    const MvIface iface = m_iFaceType->Get();
    return iface == MvIfaceExtraLongLoadAlias ? MvIfaceExtraLongLoad : iface;
}

void DDrDesc::BuildNewSupportedSince(uint8_t major, uint8_t minor, uint8_t release)
{
    m_drvrMaj->Set(major);
    m_drvrMin->Set(minor);
    m_drvrRel->Set(release);
}

std::string DDrDesc::CharsUpToZero(const DDrDescVarArray<char>& chars)
{
    std::string text;
    for (int32_t index = 0; index < chars.GetArraySize() && chars.Get(index) != '\0'; ++index) {
        text += chars.Get(index);
    }
    return text;
}

// At least four digits, never cut.
std::string DDrDesc::FormatSerial() const
{
    char digits[16];
    if (UTlCrt::snprintf(digits, sizeof digits, "%04d", static_cast<int>(m_serNo->Get())) <= 0) {
        return GetSerialBegin();
    }
    return GetSerialBegin() + digits;
}
