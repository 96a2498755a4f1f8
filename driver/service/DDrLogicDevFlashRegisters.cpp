#include "DDrLogicDevFlashRegisters.h"

#include "DDrDevice.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"

#include <algorithm>
#include <cstdio>

DDrLogicDevFlashRegisters::DDrLogicDevFlashRegisters(HW_Control* control) : m_list(*control)
{
    for (int32_t n = 0; n < RegisterCount; ++n) {
        char name[64];
        std::snprintf(name, sizeof(name), "Nand Flash Storage Controller Register %d", static_cast<int>(n));
        m_registers[static_cast<size_t>(n)] =
            std::make_unique<HW_Reg32Bit>(control, name, FirstAddress + 4 * n);
    }
}

DDrLogicDevFlashRegisters::~DDrLogicDevFlashRegisters() = default;

uint32_t DDrLogicDevFlashRegisters::ReadOne(int32_t index, uint32_t waitAfter)
{
    m_list.XListAdd(*m_registers[static_cast<size_t>(index)], HW_Control::ReadDev, 1);
    if (waitAfter > 0) {
        m_list.XListAdd(0u, HW_Control::Wait1us, waitAfter);
    }
    uint32_t value = 0;
    m_list.XListExe(&value, true);
    return value;
}

DDrStatus DDrLogicDevFlashRegisters::WriteToProcComSoftRegister(uint32_t command, uint32_t* readBack)
{
    m_list.XListAdd(*m_registers[Command], HW_Control::WriteDev, command);
    if (readBack != nullptr) {
        m_list.XListAdd(0u, HW_Control::Wait1us, 100);
        m_list.XListAdd(*m_registers[Control], HW_Control::ReadDev, 1);
    }
    m_list.XListExe(readBack, true);
    return m_list.XListStatus();
}

DDrStatus DDrLogicDevFlashRegisters::ReadCntrlRegister(uint32_t* value)
{
    *value = ReadOne(Control, 0);
    return m_list.XListStatus();
}

DDrStatus DDrLogicDevFlashRegisters::ReadStateRegister(uint32_t* value)
{
    *value = ReadOne(State, 0);
    return m_list.XListStatus();
}

DDrStatus DDrLogicDevFlashRegisters::ReadIDRegister(uint32_t* version)
{
    *version = ReadOne(Version, 1);
    return m_list.XListStatus();
}

DDrStatus DDrLogicDevFlashRegisters::ReadNbrZonesRegister(uint32_t* zones)
{
    *zones = ReadOne(ZoneCount, 1);
    return m_list.XListStatus();
}

DDrStatus DDrLogicDevFlashRegisters::ReadDataRegisterSingle(uint32_t* value)
{
    *value = ReadOne(DataPort, 0);
    return m_list.XListStatus();
}

void DDrLogicDevFlashRegisters::WriteDataRegisterSingleNoExec(uint8_t byte)
{
    m_list.XListAdd(*m_registers[DataPort], HW_Control::WriteDev, byte);
}

void DDrLogicDevFlashRegisters::WriteDataRegisterSingle(uint8_t byte)
{
    WriteDataRegisterSingleNoExec(byte);
    m_list.XListExe(nullptr, true);
}

DDrStatus DDrLogicDevFlashRegisters::SetCtrlRegisterBit(uint32_t value, bool on)
{
    m_list.XListAdd(*m_registers[Control], HW_Control::ReadDev, 1);
    m_list.XListAdd(*m_registers[Control], HW_Control::WriteDev, on ? value : 0);
    m_list.XListAdd(0u, HW_Control::Wait1us, 1);
    uint32_t ignored = 0;
    m_list.XListExe(&ignored, true);
    return m_list.XListStatus();
}

uint32_t DDrLogicDevFlashRegisters::PollWait(int32_t timeout)
{
    const int64_t wait = 10 * static_cast<int64_t>(timeout);
    return static_cast<uint32_t>(std::clamp<int64_t>(wait, 1, 9999));
}

bool DDrLogicDevFlashRegisters::WaitRegisterValue(uint32_t mask, uint32_t* value, int32_t index,
                                                  int32_t timeout)
{
    const bool expectSet = *value != 0;
    const uint32_t wait = PollWait(timeout);
    const int64_t limit = 1000 * static_cast<int64_t>(timeout);
    // The time is the sum of the waits asked for, so a device that skips
    // its waits still ends the polling.
    int64_t spent = 0;
    do {
        // The controller is given its wait before each look, the first one
        // too: a status read right after a command may come before the
        // controller has taken it.
        m_list.XListAdd(0u, HW_Control::Wait1us, wait);
        spent += wait;
        *value = ReadOne(index, 0);
        // A failed read brought no word: its 0 would read as a bit cleared.
        if (m_list.XListStatus().GetSeverity() <= 1 && ((*value & mask) != 0) == expectSet) {
            return true;
        }
    } while (timeout != -1 && spent <= limit);
    if (IsSimulated()) {
        *value = expectSet ? mask : 0;
        return true;
    }
    return false;
}

bool DDrLogicDevFlashRegisters::WaitCtrlRegisterValue(uint32_t mask, uint32_t* value, int32_t timeout)
{
    return WaitRegisterValue(mask, value, Control, timeout);
}

bool DDrLogicDevFlashRegisters::WaitProcRegisterValue(uint32_t mask, uint32_t* value, int32_t timeout)
{
    return WaitRegisterValue(mask, value, Command, timeout);
}

void DDrLogicDevFlashRegisters::SleepAWhile(int32_t microseconds)
{
    m_list.SleepAWhile(microseconds);
}

bool DDrLogicDevFlashRegisters::IsSimulated() const
{
    const auto* device = dynamic_cast<const DDrDevice*>(&m_list.GetDevice());
    return device != nullptr && device->IsSimulated();
}

void DDrLogicDevFlashRegisters::ExecuteList()
{
    m_list.XListExe(nullptr, true);
}
