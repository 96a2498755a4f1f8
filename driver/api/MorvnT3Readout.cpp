// The time-to-digital functions that read the acquired events: as the
// caller's request gives them, or into a separate array of 32-bit integers
// or 64-bit reals.
#include <cstdint>

#include "DDrLog.h"
#include "DTmInstrA.h"
#include "MvDrvFrame.h"
#include "MvDrvT3.h"

namespace {

using Converter = LockedInstrumentPtrT<DTmInstrA>;

constexpr ViInt32 DataTypeInt32 = 2;
constexpr ViInt32 DataTypeReal64 = 3;
constexpr ViInt32 DataTypeUnconverted = 4;
constexpr uintptr_t ArrayAlignment = 4;

// The checks every read starts with: a channel between the common channel
// and the last stop channel (no channel selects data), and a request.
DDrStatus CheckChannelAndRequest(const Converter& instrument, ViInt32 channel,
                                 const MvT3ReadParameters* readPar)
{
    if (channel < -1 || channel > instrument->MvDrv_getNumberOfChannels()) {
        return VI_ERROR_PARAMETER2;
    }
    return readPar == nullptr ? DDrStatus(VI_ERROR_PARAMETER3) : DDrStatus();
}

void LogExit(const char* function, ViSession handle, ViInt32 channel, const MvT3ReadParameters* readPar,
             const void* dataArray, const MvT3DataDescriptor* dataDesc, const DDrStatus& status)
{
    const int32_t device = MvDrvFrame::Device(handle);
    if (dataArray == nullptr) {
        DDrLogApi(device, "exit %s(%d, %d, %p, %p = { %p, %d, %d, %d }) => %d\n", function, device, channel,
                  static_cast<const void*>(readPar), static_cast<const void*>(dataDesc), dataDesc->dataPtr,
                  dataDesc->nbrValues, dataDesc->valueSize, dataDesc->valueType, status.GetCode());
        return;
    }
    DDrLogApi(device, "exit %s(%d, %d, %p, %p, %p = { %p, %d, %d, %d }) => %d\n", function, device, channel,
              static_cast<const void*>(readPar), dataArray, static_cast<const void*>(dataDesc),
              dataDesc->dataPtr, dataDesc->nbrValues, dataDesc->valueSize, dataDesc->valueType,
              status.GetCode());
}

void LogTypedEntry(const char* function, ViSession handle, ViInt32 channel, const MvT3ReadParameters* readPar,
                   const void* dataArray, const MvT3DataDescriptor* dataDesc)
{
    const int32_t device = MvDrvFrame::Device(handle);
    if (readPar == nullptr) {
        DDrLogApi(device, "%s(%d, %d, %p, %p, %p)\n", function, device, channel,
                  static_cast<const void*>(readPar), dataArray, static_cast<const void*>(dataDesc));
        return;
    }
    DDrLogApi(device, "%s(%d, %d, %p = { %p, %u, %d, %d, %d }, %p, %p)\n", function, device, channel,
              static_cast<const void*>(readPar), readPar->dataArray, readPar->dataSizeInBytes,
              readPar->reserved1, readPar->dataType, readPar->readMode, dataArray,
              static_cast<const void*>(dataDesc));
}

// The typed reads: the caller's request with the separate array (and, for
// reals, the data type) put in, read into the descriptor.
ViStatus ReadTyped(const char* function, ViSession handle, ViInt32 channel, const MvT3ReadParameters* readPar,
                   void* dataArray, MvT3DataDescriptor* dataDesc, bool real64)
{
    LogTypedEntry(function, handle, channel, readPar, dataArray, dataDesc);
    return MvDrvFrame::Run<DTmInstrA>(handle, [&](const Converter& instrument) {
        if (const DDrStatus refused = CheckChannelAndRequest(instrument, channel, readPar);
            refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        if (dataArray == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        if (reinterpret_cast<uintptr_t>(dataArray) % ArrayAlignment != 0) {
            return DDrStatus(MORVANE_ERROR_BUFFER_NOT_32BITS_ALIGNED);
        }
        if (dataDesc == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        const bool typeAccepted =
            real64 ? readPar->dataType == DataTypeReal64
                   : (readPar->dataType == DataTypeInt32 || readPar->dataType == DataTypeUnconverted);
        if (!typeAccepted) {
            return DDrStatus(MORVANE_ERROR_DATATYPE);
        }
        MvT3ReadParameters request = *readPar;
        request.dataArray = dataArray;
        if (real64) {
            request.dataType = DataTypeReal64;
        }
        const DDrStatus status = instrument->ReadData(channel, &request, dataDesc);
        LogExit(function, handle, channel, readPar, dataArray, dataDesc, status);
        return status;
    });
}

} // namespace

ViStatus MorvnT3_readData(ViSession instrumentID, ViInt32 channel, const MvT3ReadParameters* readPar,
                          MvT3DataDescriptor* dataDesc)
{
    const int32_t device = MvDrvFrame::Device(instrumentID);
    if (readPar == nullptr) {
        DDrLogApi(device, "MorvnT3_readData(%d, %d, %p, %p)\n", device, channel,
                  static_cast<const void*>(readPar), static_cast<void*>(dataDesc));
    } else {
        DDrLogApi(device, "MorvnT3_readData(%d, %d, %p = { %p, %u, %d, %d, %d }, %p)\n", device, channel,
                  static_cast<const void*>(readPar), readPar->dataArray, readPar->dataSizeInBytes,
                  readPar->reserved1, readPar->dataType, readPar->readMode, static_cast<void*>(dataDesc));
    }
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        if (const DDrStatus refused = CheckChannelAndRequest(instrument, channel, readPar);
            refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        if (dataDesc == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        MvT3ReadParameters request = *readPar;
        const DDrStatus status = instrument->ReadData(channel, &request, dataDesc);
        LogExit("MorvnT3_readData", instrumentID, channel, readPar, nullptr, dataDesc, status);
        return status;
    });
}

ViStatus MorvnT3_readDataInt32(ViSession instrumentID, ViInt32 channel, const MvT3ReadParameters* readPar,
                               ViInt32* dataArray, MvT3DataDescriptor* dataDesc)
{
    return ReadTyped("MorvnT3_readDataInt32", instrumentID, channel, readPar, dataArray, dataDesc, false);
}

ViStatus MorvnT3_readDataReal64(ViSession instrumentID, ViInt32 channel, const MvT3ReadParameters* readPar,
                                ViReal64* dataArray, MvT3DataDescriptor* dataDesc)
{
    return ReadTyped("MorvnT3_readDataReal64", instrumentID, channel, readPar, dataArray, dataDesc, true);
}

ViStatus MorvnT3_readDataLV(ViSession instrumentID, ViInt32 channel, MvT3ReadParameters* readPar,
                            MvT3DataDescriptor* dataDesc, void* dataArray)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_readDataLV(0x%x, %d, %p, %p, %p)\n", instrumentID,
              channel, static_cast<void*>(readPar), static_cast<void*>(dataDesc), dataArray);
    if (readPar != nullptr) {
        readPar->dataArray = dataArray;
    }
    return MorvnT3_readData(instrumentID, channel, readPar, dataDesc);
}
