// The digitizer readout functions that pass the read records to the
// instrument's reader.
#include <cstring>

#include "DDrInstrD1.h"
#include "DDrLog.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvFrame.h"
#include "MvDrvLVArray.h"

namespace {

using Digitizer = LockedInstrumentPtrT<DDrInstrD1>;

// The LV forms differ only in their call line.
ViStatus ReadThroughHandle(ViSession handle, ViInt32 channel, MvReadParameters* parameters, ViAddr data,
                           MvDataDescriptor* descriptor, ViInt32*** segDescArray)
{
    void* const segDescs = MvDrvLVArray::Elements(segDescArray);
    if (segDescs == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER6);
    }
    return MvDrvFrame::Refuse(MorvnD1_readData(handle, channel, parameters, data, descriptor, segDescs));
}

} // namespace

// The call line shows the first ten words of the parameters when there are
// any (the record's fixed layout, read byte-wise).
ViStatus MorvnD1_readData(ViSession handle, ViInt32 channel, MvReadParameters* parameters, ViAddr data,
                          MvDataDescriptor* descriptor, ViAddr segDescs)
{
    if (parameters != nullptr) {
        int32_t words[10];
        std::memcpy(words, parameters, sizeof words);
        DDrLogApi(
            MvDrvFrame::Device(handle),
            "MorvnD1_readData(0x%x, %d, %p = { %d, %d, %d, %d, %d, %d, %d, %d, %d, %d } , %p, %p, %p)\n",
            handle, channel, static_cast<void*>(parameters), words[0], words[1], words[2], words[3], words[4],
            words[5], words[6], words[7], words[8], words[9], data, static_cast<void*>(descriptor), segDescs);
    } else {
        DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readData(0x%x, %d, %p, %p, %p, %p)\n", handle, channel,
                  static_cast<void*>(parameters), data, static_cast<void*>(descriptor), segDescs);
    }
    return MvDrvFrame::Run<DDrInstrD1>(handle, [&](const Digitizer& instrument) {
        return instrument->MvDrvD1_readData(channel, parameters, data, descriptor, segDescs);
    });
}

ViStatus MorvnD1_readDataLV(ViSession handle, ViInt32 channel, MvReadParameters* parameters, ViAddr data,
                            MvDataDescriptor* descriptor, ViInt32*** segDescArray)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readDataLV(0x%x, %d, %p, %p, %p, %p)\n", handle, channel,
              static_cast<void*>(parameters), data, static_cast<void*>(descriptor),
              static_cast<void*>(segDescArray));
    return ReadThroughHandle(handle, channel, parameters, data, descriptor, segDescArray);
}

ViStatus MorvnD1_readAveragerDataLV(ViSession handle, ViInt32 channel, MvReadParameters* parameters,
                                    ViAddr data, MvDataDescriptor* descriptor, ViInt32*** segDescArray)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readAveragerDataLV(0x%x, %d, %p, %p, %p, %p)\n", handle,
              channel, static_cast<void*>(parameters), data, static_cast<void*>(descriptor),
              static_cast<void*>(segDescArray));
    return ReadThroughHandle(handle, channel, parameters, data, descriptor, segDescArray);
}

ViStatus MorvnD1_readAnalyserDataLV(ViSession handle, ViInt32 channel, MvReadParameters* parameters,
                                    ViAddr data, MvDataDescriptor* descriptor)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readAnalyserDataLV(0x%x, %d, %p, %p, %p)\n", handle,
              channel, static_cast<void*>(parameters), data, static_cast<void*>(descriptor));
    return MvDrvFrame::Refuse(MorvnD1_readData(handle, channel, parameters, data, descriptor, nullptr));
}
