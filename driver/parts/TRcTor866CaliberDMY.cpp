#include "TRcTor866CaliberDMY.h"

#include "DDrStatus.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "UTlLogFile.h"

#include <cstdio>

DDrStatus TRcTor866CaliberDMY::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    for (const int8_t value : m_values) {
        buffer.PutChar(value);
    }
    return DDrStatus();
}

DDrStatus TRcTor866CaliberDMY::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    DDrStatus status;
    for (int8_t& value : m_values) {
        signed char read = value;
        status.KeepWorse(buffer.Get_s8(&read));
        if (status.GetSeverity() > 1) {
            break;
        }
        value = read;
    }
    return status;
}

void TRcTor866CaliberDMY::CalCsvOutput(const TRcLUVSetup&, UTlLogFile& logFile) const
{
    char line[256];
    for (int32_t index = 0; index < NbrValues; ++index) {
        std::snprintf(line, sizeof line, ",,,,,,,,%d,Tor866Caliber,DMY,,,,,,%d\n", index, m_values[index]);
        logFile.Append(line);
    }
}
