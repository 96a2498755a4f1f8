// Looks status codes up by code and by name and prints their names and
// messages, the way the driver's error-message functions hand them out.
#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <cstdint>
#include <cstdio>

namespace {

void PrintStatus(int32_t code)
{
    char message[256];
    DDrStatus::GetStatusDescription(code, message, sizeof message);
    const DDrStatus status(code);
    std::printf("  0x%08X  severity %d  %-40s %s\n", static_cast<uint32_t>(code), status.GetSeverity(),
                DDrStatus::GetStatusString(code).c_str(), message);
}

} // namespace

int main()
{
    DDrStatus::InitStatics();

    std::printf("By code:\n");
    const int32_t codes[] = {VI_SUCCESS,
                             MORVANE_WARN_SETUP_ADAPTED,
                             VI_ERROR_TMO,
                             MORVANE_ERROR_INVALID_HANDLE,
                             MORVANE_ERROR_EEPROM_DATA_INVALID,
                             MVG4_ERROR_INVALID_VALUE,
                             UD_ERROR_FLASH_RBN_ERROR,
                             42};
    for (const int32_t code : codes) {
        PrintStatus(code);
    }

    std::printf("By name:\n");
    const char* const names[] = {"VI_ERROR_PARAMETER3", "MORVANE_ERROR_ACQ_TIMEOUT",
                                 "MORVANE_WARN_NOT_CALIBRATED", "morvane_error_acq_timeout"};
    for (const char* name : names) {
        const int32_t code = DDrStatus::GetStatusCode(name);
        std::printf("%s ->\n", name);
        PrintStatus(code);
    }

    std::printf("Merging a warning, an IVI error and a driver error keeps the worst:\n");
    DDrStatus merged(MORVANE_WARN_SETUP_ADAPTED);
    merged.KeepWorse(VI_ERROR_PARAMETER1);
    merged.KeepWorse(MORVANE_ERROR_INVALID_HANDLE);
    PrintStatus(merged.GetCode());
    // Results that never reached the standard output (a full disk, a closed
    // pipe) fail the example too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("standard output");
        return 1;
    }
    return 0;
}
