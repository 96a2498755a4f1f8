#include "DDrLogicDevCPLDA.h"

#include "DDrLogicDevCPLDProgSvf.h"
#include "DDrLogicDevCPLDProgVme1.h"
#include "DDrLogicDevCPLDProgVme2.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "UTlFile.h"
#include "UTlOnException.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr char OwnVmeHeader[] = "__vme1.0";
constexpr size_t OwnVmeHeaderLength = 8;

// The extension is looked for from the fifth character from the end on, in
// lower case only: "name.vme" and "name.vmeX" match, "name.VME" does not.
bool HasExtension(const std::string& name, const char* extension)
{
    return name.size() >= 5 && name.find(extension, name.size() - 5) != std::string::npos;
}

bool IsOwnVme(UTlFile& file)
{
    char header[OwnVmeHeaderLength] = {};
    const uint32_t read = file.fread(header, 1, OwnVmeHeaderLength);
    file.fseek(0, SEEK_SET);
    return read == OwnVmeHeaderLength && strncasecmp(header, OwnVmeHeader, OwnVmeHeaderLength) == 0;
}

} // namespace

DDrLogicDevCPLDA::DDrLogicDevCPLDA(HW_Control* control, CPLDType type) : m_cntrlP(control), m_type(type) {}

void DDrLogicDevCPLDA::Wait1us(int32_t microseconds)
{
    m_cntrlP->XListAdd(0u, HW_Control::Wait1us, static_cast<uint32_t>(microseconds));
}

int32_t DDrLogicDevCPLDA::Execute(uint32_t* result)
{
    const int32_t read = m_cntrlP->XListExe(result, true);
    const DDrStatus& status = m_cntrlP->XListStatus();
    if (status.GetSeverity() > 1 && m_failure.GetSeverity() <= 1) {
        m_failure = status;
    }
    return read;
}

DDrStatus DDrLogicDevCPLDA::Flush()
{
    Execute(nullptr);
    return DDrStatus();
}

void DDrLogicDevCPLDA::SetPins(int32_t pins, uint8_t value, const uint32_t (&bits)[6])
{
    static constexpr int32_t Pins[6] = {PinTDI, PinTCK, PinTMS, PinEnable, PinTRST, PinTDO};
    for (size_t i = 0; i < 6; ++i) {
        if ((pins & Pins[i]) == 0) {
            continue;
        }
        if (value != 0) {
            m_controlWord |= bits[i];
        } else {
            m_controlWord &= ~bits[i];
        }
    }
}

DDrStatus DDrLogicDevCPLDA::Program(int32_t device, const std::string& fileName, int32_t)
{
    m_failure = DDrStatus();
    UTlFile file(true);
    // Only a regular file is a programming file: a folder opened here and
    // was played as a file that reads nothing, and a pipe held the load
    // until a writer came.
    if (!file.OpenRegularForReading(fileName, "rb")) {
        // The file's own failure: the process-wide record may already hold
        // another thread's read, a success.
        return file.GetFailureAsMorvaneError();
    }
    // A play cut short by memory leaves none of its pin changes in the
    // board's direct list, which every part of the board shares: the next
    // list, however unrelated, would send them first.
    const UTlOnException dropQueued([this] { m_cntrlP->XListClr(); });
    DDrStatus status;
    if (HasExtension(fileName, ".vme")) {
        if (IsOwnVme(file)) {
            status.KeepWorse(DDrLogicDevCPLDProgVme1(this).Program(device, file));
        } else {
            status.KeepWorse(DDrLogicDevCPLDProgVme2(this).Program(device, file));
        }
    } else if (HasExtension(fileName, ".svf")) {
        status.KeepWorse(DDrLogicDevCPLDProgSvf(this).Program(device, file));
    } else {
        status.KeepWorse(MORVANE_ERROR_VM_FILE_EXTENSION);
    }
    status.KeepWorse(m_failure);
    file.fclose();
    return status;
}
