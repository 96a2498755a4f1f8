// The generator's attribute functions: an identifier names a driver
// attribute, a channel name the channel it is stored under. Session 0 reaches
// the library's own attributes without look-up or update; on an instrument
// every write restarts a running generation with the new setup, also after
// a refused identifier or channel.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "MvDrvG4.h"
#include "MvDrvLayer.h"
#include "MvG4Frame.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

namespace {

// The largest text an attribute is read into before it is cut to the
// caller's buffer.
constexpr size_t MaxAttributeText = 1u << 20;
constexpr size_t FirstAttributeText = 1024;

// Reads one attribute whole, growing the buffer while the text does not fit.
DDrStatus ReadText(DDrInstr* instrument, int32_t channel, const char* name, std::string& text)
{
    std::vector<char> buffer(FirstAttributeText);
    for (;;) {
        buffer[0] = '\0';
        const DDrStatus status =
            MvDrv_GetAttribute(instrument, channel, name, buffer.data(), static_cast<int32_t>(buffer.size()));
        if (status.GetCode() != MORVANE_ERROR_BUFFER_OVERFLOW || buffer.size() >= MaxAttributeText) {
            text = buffer.data();
            return status;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The reading of a getter, given the instrument (null for the library's
// list), the channel number and the driver name.
template <typename Read>
ViStatus Get(ViSession vi, ViConstString channelName, ViAttr attributeId, const void* value,
             int32_t valuePosition, Read read)
{
    const char* name = nullptr;
    const int32_t translation = MvG4Frame::AttributeName(attributeId, &name);
    if (vi == 0) {
        if (translation != VI_SUCCESS) {
            return MvG4Frame::LeaveMapped(translation);
        }
        if (value == nullptr) {
            return MvG4Frame::LeaveMapped(MvDrvFrame::ParameterError(valuePosition));
        }
        // The first call of a process builds the device layer here.
        return MvDrvFrame::Guarded([&] {
            const DDrIOInterface::Hold layer;
            return MvG4Frame::LeaveMapped(read(nullptr, 0, name).GetCode());
        });
    }
    return MvG4Frame::RunMapped(vi, [&](const MvDrvG4Instrument& instrument) {
        if (translation != VI_SUCCESS) {
            return DDrStatus(translation);
        }
        int32_t channel = -1;
        const int32_t parsed = MvG4Frame::ChannelNumber(*instrument.Get(), channelName, &channel);
        if (parsed != VI_SUCCESS && parsed != MVG4_ERROR_BADLY_FORMED_SELECTOR) {
            return DDrStatus(parsed);
        }
        if (value == nullptr) {
            return DDrStatus(MvDrvFrame::ParameterError(valuePosition));
        }
        return read(instrument.GetInstr(), channel, name);
    });
}

// The writing of a setter, then the restart of a running generation.
template <typename Write>
ViStatus Set(ViSession vi, ViConstString channelName, ViAttr attributeId, Write write)
{
    const char* name = nullptr;
    const int32_t translation = MvG4Frame::AttributeName(attributeId, &name);
    if (vi == 0) {
        if (translation != VI_SUCCESS) {
            return MvG4Frame::LeaveMapped(translation);
        }
        return MvDrvFrame::Guarded([&] {
            const DDrIOInterface::Hold layer;
            return MvG4Frame::LeaveMapped(write(nullptr, 0, name).GetCode());
        });
    }
    return MvG4Frame::RunMapped(vi, [&](const MvDrvG4Instrument& instrument) {
        DDrStatus status(translation);
        if (translation == VI_SUCCESS) {
            int32_t channel = -1;
            const int32_t parsed = MvG4Frame::ChannelNumber(*instrument.Get(), channelName, &channel);
            status = parsed == VI_SUCCESS || parsed == MVG4_ERROR_BADLY_FORMED_SELECTOR
                         ? write(instrument.GetInstr(), channel, name)
                         : DDrStatus(parsed);
        }
        MvDrvG4_UpdateGeneration(instrument);
        return status;
    });
}

} // namespace

ViStatus MvG4_GetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32* value)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(GetAttributeViInt32)(0x%x, \"%s\", %d, %p)\n", vi,
              MvDrvFrame::Text(channelName), attributeId, static_cast<void*>(value));
    return Get(vi, channelName, attributeId, value, 4,
               [&](DDrInstr* instrument, int32_t channel, const char* name) {
                   return MvDrv_GetAttribute(instrument, channel, name, value);
               });
}

ViStatus MvG4_GetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                   ViReal64* value)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(GetAttributeViReal64)(0x%x, \"%s\", %d, %p)\n", vi,
              MvDrvFrame::Text(channelName), attributeId, static_cast<void*>(value));
    return Get(vi, channelName, attributeId, value, 4,
               [&](DDrInstr* instrument, int32_t channel, const char* name) {
                   return MvDrv_GetAttribute(instrument, channel, name, value);
               });
}

ViStatus MvG4_GetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                    ViBoolean* value)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(GetAttributeViBoolean)(0x%x, \"%s\", %d, %p)\n", vi,
              MvDrvFrame::Text(channelName), attributeId, static_cast<void*>(value));
    return Get(vi, channelName, attributeId, value, 4,
               [&](DDrInstr* instrument, int32_t channel, const char* name) {
                   int32_t wide = 0;
                   const DDrStatus status = MvDrv_GetAttribute(instrument, channel, name, &wide);
                   // The library's list answers whatever it read; an instrument only
                   // a value it read.
                   if (instrument == nullptr || status.GetCode() == VI_SUCCESS) {
                       *value = static_cast<ViBoolean>(static_cast<uint32_t>(wide) & 0xFFFFu);
                   }
                   return status;
               });
}

ViStatus MvG4_GetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                    ViSession* value)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(GetAttributeViSession)(0x%x, \"%s\", %d, %p)\n", vi,
              MvDrvFrame::Text(channelName), attributeId, static_cast<void*>(value));
    return Get(vi, channelName, attributeId, value, 4,
               [&](DDrInstr* instrument, int32_t channel, const char* name) {
                   int32_t wide = 0;
                   const DDrStatus status = MvDrv_GetAttribute(instrument, channel, name, &wide);
                   if (status.GetSeverity() < 2) {
                       *value = static_cast<ViSession>(wide);
                   }
                   return status;
               });
}

// A text that does not fit is cut to the buffer, with its terminator: the
// attribute list itself writes nothing then.
ViStatus MvG4_GetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                   ViInt32 bufferSize, ViChar value[])
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(GetAttributeViString)(0x%x, \"%s\", %d, %d, %p)\n", vi,
              MvDrvFrame::Text(channelName), attributeId, bufferSize, static_cast<void*>(value));
    const uint32_t size = bufferSize > 0 ? static_cast<uint32_t>(bufferSize) : 0;
    static char noBuffer = '\0';
    const void* checked = size > 0 ? static_cast<const void*>(value) : &noBuffer;
    return Get(vi, channelName, attributeId, checked, 5,
               [&](DDrInstr* instrument, int32_t channel, const char* name) {
                   std::string text;
                   const DDrStatus status = ReadText(instrument, channel, name, text);
                   if (status.GetSeverity() >= 2) {
                       return status;
                   }
                   const int32_t clipped = UTlFunc::ClipStringIntoChar(value, size, text);
                   return clipped != VI_SUCCESS ? DDrStatus(clipped) : status;
               });
}

ViStatus MvG4_SetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(SetAttributeViInt32)(0x%x, \"%s\", %d, %d)\n", vi,
              MvDrvFrame::Text(channelName), attributeId, value);
    return Set(vi, channelName, attributeId, [&](DDrInstr* instrument, int32_t channel, const char* name) {
        return MvDrv_SetAttribute(instrument, channel, name, value, 0);
    });
}

ViStatus MvG4_SetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                   ViReal64 value)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(SetAttributeViReal64)(0x%x, \"%s\", %d, %g)\n", vi,
              MvDrvFrame::Text(channelName), attributeId, value);
    if (std::isnan(value)) {
        return MvG4Frame::LeaveMapped(VI_ERROR_PARAMETER4);
    }
    return Set(vi, channelName, attributeId, [&](DDrInstr* instrument, int32_t channel, const char* name) {
        return MvDrv_SetAttribute(instrument, channel, name, value, 0);
    });
}

ViStatus MvG4_SetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                    ViBoolean value)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(SetAttributeViBoolean)(0x%x, \"%s\", %d, %d)\n", vi,
              MvDrvFrame::Text(channelName), attributeId, value);
    return Set(vi, channelName, attributeId, [&](DDrInstr* instrument, int32_t channel, const char* name) {
        return MvDrv_SetAttribute(instrument, channel, name, static_cast<int32_t>(value), 0);
    });
}

ViStatus MvG4_SetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                    ViSession value)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(SetAttributeViSession)(0x%x, \"%s\", %d, %d)\n", vi,
              MvDrvFrame::Text(channelName), attributeId, static_cast<int32_t>(value));
    return Set(vi, channelName, attributeId, [&](DDrInstr* instrument, int32_t channel, const char* name) {
        return MvDrv_SetAttribute(instrument, channel, name, static_cast<int32_t>(value), 0);
    });
}

ViStatus MvG4_SetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                   ViConstString value)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(SetAttributeViString)(0x%x, \"%s\", %d, \"%s\")\n", vi,
              MvDrvFrame::Text(channelName), attributeId, MvDrvFrame::Text(value));
    return Set(vi, channelName, attributeId, [&](DDrInstr* instrument, int32_t channel, const char* name) {
        return MvDrv_SetAttribute(instrument, channel, name, value, 0);
    });
}
