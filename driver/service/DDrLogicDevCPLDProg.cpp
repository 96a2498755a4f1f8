#include "DDrLogicDevCPLDProg.h"

#include "DDrLogicDevCPLDA.h"
#include "MvStatusCodes.h"
#include "UTlPipeSignalHeld.h"

#include <cstdio>

std::atomic<int32_t> DDrLogicDevCPLDProg::s_progressCount{0};

DDrStatus DDrLogicDevCPLDProg::Open(int32_t device)
{
    m_counter = 0;
    return m_cpldP->Open(device);
}

DDrStatus DDrLogicDevCPLDProg::Close()
{
    WritePort(DDrLogicDevCPLDA::PinTDI | DDrLogicDevCPLDA::PinTCK | DDrLogicDevCPLDA::PinTMS |
                  DDrLogicDevCPLDA::PinEnable | DDrLogicDevCPLDA::PinTRST | DDrLogicDevCPLDA::PinTDO,
              0);
    return m_cpldP->Close();
}

void DDrLogicDevCPLDProg::Count()
{
    if (++m_counter > OperationsPerFlush) {
        Flush();
    }
}

void DDrLogicDevCPLDProg::WritePort(int32_t pins, uint8_t value)
{
    m_cpldP->WritePort(pins, value);
    Count();
}

void DDrLogicDevCPLDProg::Wait1us(int32_t microseconds)
{
    m_cpldP->Wait1us(microseconds);
    Count();
}

uint8_t DDrLogicDevCPLDProg::ReadPort()
{
    return m_cpldP->ReadPort();
}

DDrStatus DDrLogicDevCPLDProg::Flush()
{
    if (m_counter >= 1) {
        m_cpldP->Flush();
        m_counter = 0;
    }
    return DDrStatus();
}

// Plays may run in several threads: exactly one of them sees the count
// reach the mark and takes it back.
void DDrLogicDevCPLDProg::Progress()
{
    if (s_progressCount.fetch_add(1) + 1 == BytesPerDot) {
        s_progressCount.fetch_sub(BytesPerDot);
        // A standard output nobody reads any more loses the dot; a SIGPIPE
        // would end the host with the CPLD half programmed.
        const UTlPipeSignalHeld held(UTlPipeSignalHeld::IsNeededFor(stdout));
        std::fputs(".", stdout);
        std::fflush(stdout);
    }
}

DDrStatus DDrLogicDevCPLDProg::ConvertVMErrorToDDrStatus(int8_t code)
{
    switch (code) {
    case 0:
        return DDrStatus();
    case -1:
        return MORVANE_ERROR_VM_VERIFICATION;
    case -2:
        return MORVANE_ERROR_VM_FILE_READ;
    case -3:
        return MORVANE_ERROR_VM_FILE_VERSION;
    case -4:
    case -9:
    case -18:
        return MORVANE_ERROR_VM_FILE_INVALID;
    case -6:
        return MORVANE_ERROR_VM_CRC;
    case -8:
        return MORVANE_ERROR_FILE_NOT_FOUND;
    case -20:
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    default:
        return MORVANE_ERROR_UNKNOWN_ERROR;
    }
}

void DDrLogicDevCPLDProg::RaiseAtLeast(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(code)) {
        status = code;
    }
}
