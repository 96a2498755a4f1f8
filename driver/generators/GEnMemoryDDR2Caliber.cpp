#include "GEnMemoryDDR2Caliber.h"

#include "DDrStatus.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "UTlLogFile.h"
#include "Z_Exception.h"

GEnMemoryDDR2Caliber::GEnMemoryDDR2Caliber(int8_t x, int8_t y)
{
    m_lanes.fill(GEnMemoryDDR2DelayPerByte{x, y});
}

void GEnMemoryDDR2Caliber::CalCsvOutput(const TRcLUVSetup&, UTlLogFile& logFile) const
{
    for (int32_t lane = 0; lane < NbrLanes; ++lane) {
        logFile.Printf(",,,,,,,,Delay %d,DDR2Caliber,DelayData,,,,,,%d\n", lane, (*this)[lane].x);
        logFile.Printf(",,,,,,,,Delay %d,DDR2Caliber,DelaySamp,,,,,,%d\n", lane, (*this)[lane].y);
    }
}

DDrStatus GEnMemoryDDR2Caliber::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    try {
        for (const GEnMemoryDDR2DelayPerByte& lane : m_lanes) {
            buffer.PutChar(lane.x);
            buffer.PutChar(lane.y);
        }
    } catch (const Z_Exception& exception) {
        return DDrStatus(static_cast<int32_t>(exception.ErrorCode()));
    }
    return DDrStatus();
}

DDrStatus GEnMemoryDDR2Caliber::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    DDrStatus status;
    for (GEnMemoryDDR2DelayPerByte& lane : m_lanes) {
        for (int8_t* value : {&lane.x, &lane.y}) {
            signed char read = *value;
            status.KeepWorse(buffer.Get_s8(&read));
            if (status.GetSeverity() > 1) {
                return status;
            }
            *value = read;
        }
    }
    return status;
}
