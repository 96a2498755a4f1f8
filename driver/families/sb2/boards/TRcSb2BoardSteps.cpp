#include "TRcSb2BoardSteps.h"

#include "DDrDevice.h"
#include "DDrSettlingTime.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcChannelCntrlA.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcSupportCntrl.h"
#include "TRcTimebaseCntrlA.h"

#include <algorithm>

namespace sb2boardsteps {

constexpr int32_t InterfaceVisaCapable = 5;

} // namespace sb2boardsteps

DDrStatus TRcSb2BoardSteps::InitBoard(DDrDevice& device, const char* name, const TRcInstrSetup& setup,
                                      TRcTimebaseCntrlA* timebase, const Digitizers& digitizers,
                                      const Channels& channels, TRcSupportCntrl& support)
{
    HW_ListExec list(name);
    DDrSettlingTime settling;
    if (timebase != nullptr) {
        timebase->SetPowerBit(1);
        settling |= timebase->ConfigureForInit(list, setup);
    }
    for (const auto& digitizer : digitizers) {
        settling |= digitizer->ConfigureForInit(list);
    }
    DDrStatus status;
    for (const auto& channel : channels) {
        if (channel) {
            status.KeepWorse(channel->Init(list));
        }
    }
    settling |= support.ConfigureForInit(list, setup);
    list.AddSettling(settling);
    status.KeepWorse(list.Execute(device));
    return status;
}

// The capabilities are the module's own and never change, but every making
// of the board reads them into a register of its own: a read the module
// refused would leave the register telling of a module without any (no
// banks, no big-endian or forced 32-bit DMA) after a reset that answered
// success. Such a read keeps the word the module gave before; a word of all
// ones it answered is one of a module off the bus, and tells none.
void TRcSb2BoardSteps::ReadCapabilities(HW_Control& control, TRcTimebaseCntrlA* timebase, uint32_t& known)
{
    const DDrStatus read(control.Read("Capabilities"));
    if (timebase == nullptr) {
        return;
    }
    if (read.GetSeverity() <= 1) {
        known = timebase->GetCapabilities();
    } else if (known != TRcBaseCntrl::NotAnswering) {
        timebase->TakeCapabilities(known);
    }
}

// The device keeps its own codes; the board says what it means by them.
void TRcSb2BoardSteps::SetDMAPermission(DDrDevice& device, const TRcDesc& desc,
                                        const TRcTimebaseCntrlA* timebase, const Digitizers& digitizers,
                                        bool allowed)
{
    using sb2boardsteps::InterfaceVisaCapable;
    const bool force32 = timebase != nullptr && timebase->HasForceDMA32Support();
    const bool bigEndian = timebase != nullptr && timebase->HasBigEndianDMA();
    const int32_t interface = desc.GetInterfaceType();
    auto use64 = [&](bool enable, bool force, bool big) {
        for (const auto& digitizer : digitizers) {
            digitizer->SetDMA64Bits(enable, force, big);
        }
    };
    // Turned off, every read is a programmed one and the controllers keep
    // 32-bit transfers; allowed, DMA from 50 words on the older interfaces
    // and from two words through the bridge on the others.
    if (!allowed) {
        device.SetDMAPermission(DDrDevice::DMANever, 0);
        if (interface == InterfaceVisaCapable) {
            use64(false, true, bigEndian);
        }
        return;
    }
    if (interface <= 2) {
        device.SetDMAPermission(DDrDevice::DMAFrom50Words, 0);
        return;
    }
    if (interface != InterfaceVisaCapable) {
        device.SetDMAPermission(DDrDevice::DMAFrom2WordsSetBridge, 0);
        return;
    }
    const DDrDevice::BusType bus = device.GetBusType();
    if (bus == DDrDevice::BusPXI_VISA || bus == DDrDevice::BusVXI_KOB76x || bus == DDrDevice::BusVXI_RQ962C) {
        device.SetDMAPermission(DDrDevice::DMAFrom2WordsSetBridge, 0);
        use64(false, true, bigEndian);
        return;
    }
    device.SetDMAPermission(DDrDevice::DMAFrom2WordsSetBridge, 1);
    use64(true, force32, bigEndian);
}

DDrStatus TRcSb2BoardSteps::WaitForAcquisitionEnd(DDrDevice& device, int32_t timeoutMs)
{
    uint32_t state = 0;
    const DDrStatus status =
        device.WaitForAcquisitionEnd(static_cast<uint32_t>(std::max(timeoutMs, 0)), &state);
    if (status.GetSeverity() > 1) {
        return status;
    }
    if (state == InterruptFailed) {
        return MORVANE_ERROR_IO_READ;
    }
    if ((state & AcqTimeOutBit) != 0) {
        return MORVANE_ERROR_ACQ_TIMEOUT;
    }
    return status;
}
