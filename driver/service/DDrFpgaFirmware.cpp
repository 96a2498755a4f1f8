#include "DDrFpgaFirmware.h"

#include "DDrDevice.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

DDrFpgaFirmware::DDrFpgaFirmware(HW_Control* control, const MvFPGARegConf&, int32_t) : m_cntrlP(control) {}

bool DDrFpgaFirmware::IsSimulated(const HW_Control& control)
{
    const auto* device = dynamic_cast<const DDrDevice*>(&control.GetDevice());
    return device != nullptr && device->IsSimulated();
}

DDrStatus DDrFpgaFirmware::Transfer(const HW_RegisterA& reg, int32_t count, int32_t* data, int32_t readWrite,
                                    int32_t modifier) const
{
    if (data == nullptr && count > 0) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    const auto address = static_cast<uint32_t>(reg.GetAddress());
    auto* words = reinterpret_cast<uint32_t*>(data);
    if (readWrite != 0) {
        return m_cntrlP->GetDevice().Write(words, address, count, modifier);
    }
    // Block reads are the bus device's; every register set of the driver
    // sits on one.
    auto* device = dynamic_cast<DDrDevice*>(&m_cntrlP->GetDevice());
    if (device == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return device->Read(words, address, count, nullptr, modifier);
}

DDrStatus DDrFpgaFirmware::Execute(HW_ListExec& list) const
{
    return list.Execute(m_cntrlP->GetDevice());
}

void DDrFpgaFirmware::SleepAWhile(int32_t microseconds) const
{
    m_cntrlP->SleepAWhile(microseconds);
}

void DDrFpgaFirmware::CheckHW(bool holds, const char* expression, const char* message,
                              std::source_location where) const
{
    if (holds || IsSimulated()) {
        return;
    }
    bool reported = false;
    UTlFunc::_assert_HW(expression, where.file_name(), static_cast<int>(where.line()), message, reported);
}
