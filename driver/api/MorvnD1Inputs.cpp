// The digitizer configuration functions of the control inputs and outputs,
// the input selection of dual-input channels, the active module of a handle
// and the largest delay between channels.
#include "DDrLog.h"
#include "DDrManagerHolder.h"
#include "MvDrvD1Config.h"
#include "MvDrvDigitizing.h"
#include "MvDrvFrame.h"
#include "MvDrvSetupAttributes.h"
#include "TRcChannelSetup.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "TRcSupportSetup.h"
#include "TRcTbSetup.h"
#include "UTlFunc.h"

namespace {

using ControlledInstr = LockedInstrumentPtrT<TRcInstr>;

// The support setup of the instrument's master module.
const TRcSupportSetup* MasterSupport(const TRcInstr& digitizer)
{
    const DDrBoard* const master = digitizer.GetMasterP();
    return master != nullptr ? digitizer.GetSetupP(TRcInstr::SetupUser)->GetSupportSetup(master->GetBoardId())
                             : nullptr;
}

// The connector of the master module: position 2 when the module lacks it;
// not supported when it carries no setting.
DDrStatus FindConnector(const TRcInstr& digitizer, int32_t connector, TRcSupportControlIO*& controlIO)
{
    const TRcSupportSetup* const support = MasterSupport(digitizer);
    controlIO = support != nullptr ? support->GetSetupOfControlIO(connector) : nullptr;
    if (controlIO == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    return controlIO->HasSignal() ? DDrStatus() : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

} // namespace

ViStatus MorvnD1_configControlIO(ViSession handle, ViInt32 connector, ViInt32 signal, ViInt32 qualifier1,
                                 ViReal64 qualifier2)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configControlIO(0x%x, %d, %d, %d, %f)\n", handle,
              connector, signal, qualifier1, qualifier2);
    return MvDrvFrame::Run<TRcInstr>(handle, [&](const ControlledInstr& digitizer) {
        if (UTlFunc::IsNan(qualifier2)) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        TRcSupportControlIO* controlIO = nullptr;
        if (const DDrStatus refused = FindConnector(*digitizer.Get(), connector, controlIO);
            refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        controlIO->SetSignal(signal);
        controlIO->SetQual1(qualifier1);
        controlIO->SetQual2(qualifier2);
        return MvDrvSetupAttributes::UpdateAndReadBack(*digitizer.GetInstr(), [&] {
            return controlIO->GetSignal() != signal || controlIO->GetQual1() != qualifier1 ||
                   MvDrvSetupAttributes::Differs(controlIO->GetQual2(), qualifier2);
        });
    });
}

// Connector 0 gives the module's connector mask and leaves the qualifiers
// as they are; a connector without a qualifier gives 0 for it.
ViStatus MorvnD1_getControlIO(ViSession handle, ViInt32 connector, ViInt32* signal, ViInt32* qualifier1,
                              ViReal64* qualifier2)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getControlIO(0x%x, %d, %p, %p, %p)\n", handle, connector,
              static_cast<void*>(signal), static_cast<void*>(qualifier1), static_cast<void*>(qualifier2));
    return MvDrvFrame::Run<TRcInstr>(handle, [&](const ControlledInstr& digitizer) {
        if (signal == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        if (connector == 0) {
            const TRcSupportSetup* const support = MasterSupport(*digitizer.Get());
            *signal = support != nullptr ? support->GetControlIOMask() : 0;
            return DDrStatus();
        }
        TRcSupportControlIO* controlIO = nullptr;
        if (const DDrStatus refused = FindConnector(*digitizer.Get(), connector, controlIO);
            refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        *signal = controlIO->GetSignal();
        if (qualifier1 != nullptr) {
            *qualifier1 = controlIO->GetQual1();
        }
        if (qualifier2 != nullptr) {
            *qualifier2 = controlIO->GetQual2();
        }
        return DDrStatus();
    });
}

ViStatus MorvnD1_configMultiInput(ViSession handle, ViInt32 channel, ViInt32 input)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configMultiInput(0x%x, %d, %d)\n", handle, channel, input);
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr& digitizer, DDrInstr& instrument) {
        TRcChannelSetup* const setup = digitizer.GetSetupOfChannel(channel);
        if (setup == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        setup->SetMultiInput(input);
        return MvDrvSetupAttributes::UpdateAndReadBack(instrument,
                                                       [&] { return setup->GetMultiInput() != input; });
    });
}

ViStatus MorvnD1_getMultiInput(ViSession handle, ViInt32 channel, ViInt32* input)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getMultiInput(0x%x, %d, %p)\n", handle, channel,
              static_cast<void*>(input));
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr& digitizer, DDrInstr&) {
        const TRcChannelSetup* const setup = digitizer.GetSetupOfChannel(channel);
        if (setup == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (input == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        *input = setup->GetMultiInput();
        return DDrStatus();
    });
}

// The handle addresses the instrument filed under the module from the next
// look-up on; a module under which none is filed is refused.
ViStatus MorvnD1_setModule(ViSession handle, ViUInt16 module)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_setModule(0x%x, %ud)\n", handle, module);
    return MvDrvFrame::Run<TRcInstr>(handle, [&](const ControlledInstr&) {
        const DDrManagerHolder manager;
        return manager->SetModule(static_cast<int32_t>(handle), module);
    });
}

ViStatus MorvnD1_getModule(ViSession handle, ViUInt16* module)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getModule(0x%x, %p)\n", handle,
              static_cast<void*>(module));
    return MvDrvFrame::Run<TRcInstr>(handle, [&](const ControlledInstr&) {
        if (module == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        const DDrManagerHolder manager;
        return DDrStatus(manager->GetModule(static_cast<int32_t>(handle), module));
    });
}

// The delay read back must equal the request exactly.
ViStatus MorvnD1_setMaxInterChannelDelay(ViSession handle, ViReal64 delay)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_setMaxInterChannelDelay(0x%x, %f)\n", handle, delay);
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr& digitizer, DDrInstr& instrument) {
        if (UTlFunc::IsNan(delay)) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        TRcTbSetup* const timebase = MvDrvDigitizing::UserTimebase(digitizer);
        if (timebase == nullptr) {
            return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
        }
        timebase->SetMaxInterChannelDelay(delay);
        return MvDrvSetupAttributes::UpdateAndReadBack(
            instrument, [&] { return timebase->GetMaxInterChannelDelay(UTlVar::Status::Coherent) != delay; });
    });
}

// Answers on a suspended instrument too.
ViStatus MorvnD1_getMaxInterChannelDelay(ViSession handle, ViReal64* delay)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getMaxInterChannelDelay(0x%x, %p)\n", handle,
              static_cast<void*>(delay));
    return MvDrvDigitizing::Run(
        handle,
        [&](const TRcInstr& digitizer, DDrInstr&) {
            if (delay == nullptr) {
                return DDrStatus(VI_ERROR_PARAMETER2);
            }
            const TRcTbSetup* const timebase = MvDrvDigitizing::UserTimebase(digitizer);
            if (timebase == nullptr) {
                return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
            }
            *delay = timebase->GetMaxInterChannelDelay(UTlVar::Status::Coherent);
            return DDrStatus();
        },
        MvDrvFrame::NoSuspensionTest);
}
