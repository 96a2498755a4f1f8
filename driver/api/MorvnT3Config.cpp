// The time-to-digital functions that set and read the mode, the memory-bank
// switch, the inputs, the control connectors and the acquisition conditions.
#include <cmath>

#include "DDrLog.h"
#include "DTmChannelSetupA.h"
#include "DTmInstrA.h"
#include "DTmSupportSetupA.h"
#include "MvDrvFrame.h"
#include "MvDrvT3.h"

namespace {

using Converter = LockedInstrumentPtrT<DTmInstrA>;

// Slope bits 0 and 1, and bit 31 that switches the input off.
constexpr uint32_t ChannelModeBits = 0x80000003u;

DTmChannelSetupA* ChannelSetup(const Converter& instrument, ViInt32 channel)
{
    return dynamic_cast<DTmChannelSetupA*>(instrument->GetSetupOfChannel(channel));
}

} // namespace

ViStatus MorvnT3_configMode(ViSession instrumentID, ViInt32 mode, ViInt32 modifier, ViInt32 flags)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_configMode(%d, %d, %d, 0x%08x)\n",
              MvDrvFrame::Device(instrumentID), mode, modifier, static_cast<uint32_t>(flags));
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        return instrument->ConfigMode(mode, modifier, flags);
    });
}

ViStatus MorvnT3_getMode(ViSession instrumentID, ViInt32* mode, ViInt32* modifier, ViInt32* flags)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_getMode(%d, %p, %p, %p)\n",
              MvDrvFrame::Device(instrumentID), static_cast<void*>(mode), static_cast<void*>(modifier),
              static_cast<void*>(flags));
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        const void* const outputs[] = {mode, modifier, flags};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        return instrument->GetMode(mode, modifier, flags);
    });
}

ViStatus MorvnT3_configMemorySwitch(ViSession instrumentID, ViInt32 switchEnable, ViInt32 countEvent,
                                    ViInt32 sizeMemory, ViInt32 reserved)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_configMemorySwitch(%d, %d, %d, %d, %d)\n",
              MvDrvFrame::Device(instrumentID), switchEnable, countEvent, sizeMemory, reserved);
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        if (reserved != 0) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        return instrument->ConfigMemorySwitch(switchEnable, countEvent, sizeMemory);
    });
}

ViStatus MorvnT3_getMemorySwitch(ViSession instrumentID, ViInt32* switchEnable, ViInt32* countEvent,
                                 ViInt32* sizeMemory, ViInt32* reserved)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_getMemorySwitch(%d, %p, %p, %p, %p)\n",
              MvDrvFrame::Device(instrumentID), static_cast<void*>(switchEnable),
              static_cast<void*>(countEvent), static_cast<void*>(sizeMemory), static_cast<void*>(reserved));
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        if (reserved == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        return instrument->GetMemorySwitch(switchEnable, countEvent, sizeMemory);
    });
}

ViStatus MorvnT3_configChannel(ViSession instrumentID, ViInt32 channel, ViInt32 mode, ViReal64 level,
                               ViInt32 reserved)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_configChannel(%d, %d, %d, %f, %d)\n",
              MvDrvFrame::Device(instrumentID), channel, mode, level, reserved);
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        DTmChannelSetupA* const setup = ChannelSetup(instrument, channel);
        if (setup == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if ((static_cast<uint32_t>(mode) & ~ChannelModeBits) != 0) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        if (std::isnan(level)) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        if (reserved != 0) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        instrument->SetModifiedFlag();
        return setup->SetSetupValues(mode, level, 0);
    });
}

ViStatus MorvnT3_getChannel(ViSession instrumentID, ViInt32 channel, ViInt32* mode, ViReal64* level,
                            ViInt32* reserved)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_getChannel(%d, %d, %p, %p, %p)\n",
              MvDrvFrame::Device(instrumentID), channel, static_cast<void*>(mode), static_cast<void*>(level),
              static_cast<void*>(reserved));
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        const DTmChannelSetupA* const setup = ChannelSetup(instrument, channel);
        if (setup == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        return setup->GetSetupValues(mode, level, reserved);
    });
}

ViStatus MorvnT3_configControlIO(ViSession instrumentID, ViInt32 connector, ViInt32 signal,
                                 ViInt32 qualifier1, ViReal64 qualifier2)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_configControlIO(%d, %d, %d, %d, %g)\n",
              MvDrvFrame::Device(instrumentID), connector, signal, qualifier1, qualifier2);
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        DTmSupportSetupA* const support = instrument->GetSetupOfSupport();
        if (support == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER1);
        }
        if (std::isnan(qualifier2)) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        DDrStatus status = support->ConfigControlIO(connector, signal, qualifier1, qualifier2);
        status.KeepWorse(instrument->Update());
        instrument->SetModifiedFlag();
        return status;
    });
}

ViStatus MorvnT3_getControlIO(ViSession instrumentID, ViInt32 connector, ViInt32* signal, ViInt32* qualifier1,
                              ViReal64* qualifier2)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_getControlIO(%d, %d, %p, %p, %p)\n",
              MvDrvFrame::Device(instrumentID), connector, static_cast<void*>(signal),
              static_cast<void*>(qualifier1), static_cast<void*>(qualifier2));
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        if (signal == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        DTmSupportSetupA* const support = instrument->GetSetupOfSupport();
        if (support == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER1);
        }
        return support->GetControlIO(connector, signal, qualifier1, qualifier2);
    });
}

ViStatus MorvnT3_configAcqConditions(ViSession instrumentID, ViReal64 timeout, ViInt32 flags,
                                     ViInt32 reserved)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_configAcqConditions(%d, %f, %d, %d)\n",
              MvDrvFrame::Device(instrumentID), timeout, flags, reserved);
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        if (std::isnan(timeout)) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        return instrument->ConfigAcqConditions(timeout, flags, reserved);
    });
}

ViStatus MorvnT3_getAcqConditions(ViSession instrumentID, ViReal64* timeout, ViInt32* flags,
                                  ViInt32* reserved)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_getAcqConditions(%d, %p, %p, %p)\n",
              MvDrvFrame::Device(instrumentID), static_cast<void*>(timeout), static_cast<void*>(flags),
              static_cast<void*>(reserved));
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        return instrument->GetAcqConditions(timeout, flags, reserved);
    });
}
