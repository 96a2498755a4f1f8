// The generic functions that tell about one instrument.
#include "DDrBoard.h"
#include "DDrDesc.h"
#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "DDrManagerHolder.h"
#include "MvDrvCalls.h"
#include "MvDrvFrame.h"
#include "MvDrvGeneric.h"
#include "MvDrvLayer.h"
#include "MvDrvSafetyKey.h"
#include "TRcInstr.h"

ViStatus Morvn_getNbrChannels(ViSession handle, ViInt32* count)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_getNbrChannels(0x%x, %p)\n", handle,
              static_cast<void*>(count));
    return MvDrvCalls::GetNbrChannels(handle, count);
}

ViStatus Morvn_getChanDevType(ViSession handle, ViInt32 channel, ViInt32* devType)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_getChanDevType(0x%x, %d, %p)\n", handle, channel,
              static_cast<void*>(devType));
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        // The external inputs of a joined instrument's later modules take the
        // numbers past -2 (-3, -4 ... in module order): those the instrument
        // has are inputs like the first module's.
        const auto* const digitizer = dynamic_cast<const TRcInstr*>(instrument.GetInstr());
        const bool laterInput =
            channel < -2 && digitizer != nullptr && digitizer->GetChanDesc(channel) != nullptr;
        if ((channel < -2 && !laterInput) || channel == 0 ||
            channel > instrument->MvDrv_getNumberOfChannels()) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (devType == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        return instrument->MvDrv_getChanDevType(channel, devType);
    });
}

ViStatus Morvn_getDevType(ViSession handle, ViInt32* devType)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_getDevType(0x%x, %p)\n", handle,
              static_cast<void*>(devType));
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        if (devType == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        const DDrBoard* const master = instrument->GetMasterP();
        if (master == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER1);
        }
        *devType = master->GetDesc().GetDeviceType();
        return DDrStatus();
    });
}

// The key that flips the safety lock never reaches the log: its call line
// has no device and masks both values. Looking for the key may be the first
// call of a process, which builds the manager.
ViStatus Morvn_getVersion(ViSession handle, ViInt32 versionItem, ViInt32* version)
{
    return MvDrvFrame::Guarded([&] {
        bool key = false;
        {
            const DDrManagerHolder manager;
            key = MvDrvSafetyKey::Matches(manager->GetIniFile(), handle, versionItem);
        }
        if (key) {
            DDrLogApi(-1, "Morvn_getVersion(0x%s, %s, %p)\n", "********", "********",
                      static_cast<void*>(version));
            DDrIOInterface::Hold()->ToggleSafetyLock();
        } else {
            DDrLogApi(MvDrvFrame::Device(handle), "Morvn_getVersion(0x%x, %d, %p)\n", handle, versionItem,
                      static_cast<void*>(version));
        }
        return MvDrvCalls::GetVersion(handle, versionItem, version);
    });
}

ViStatus Morvn_getInstrumentInfo(ViSession handle, ViConstString query, ViAddr value)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_getInstrumentInfo(0x%x, '%s', %p)\n", handle,
              MvDrvFrame::Text(query), value);
    return MvDrvCalls::GetInstrumentInfo(handle, query, value);
}

ViStatus Morvn_getInstrumentData(ViSession handle, ViChar* modelName, ViInt32* serialNbr, ViInt32* busNbr,
                                 ViInt32* slotNbr)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_getInstrumentData(0x%x, %p, %p, %p, %p)\n", handle,
              static_cast<void*>(modelName), static_cast<void*>(serialNbr), static_cast<void*>(busNbr),
              static_cast<void*>(slotNbr));
    return MvDrvCalls::GetInstrumentData(handle, modelName, serialNbr, busNbr, slotNbr);
}

ViStatus Morvn_getInstrumentDataEx(ViSession handle, ViChar* modelName, ViUInt32 modelNameSize,
                                   ViChar* serialNbr, ViUInt32 serialNbrSize, ViUInt32* busNbr,
                                   ViUInt32* slotNbr, ViUInt32* crateNbr, ViUInt32* posInCrate)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_getInstrumentDataEx(0x%x, %p, %d, %p, %d, %p, %p, %p, %p)\n",
              handle, static_cast<void*>(modelName), modelNameSize, static_cast<void*>(serialNbr),
              serialNbrSize, static_cast<void*>(busNbr), static_cast<void*>(slotNbr),
              static_cast<void*>(crateNbr), static_cast<void*>(posInCrate));
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        if (modelName == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (serialNbr == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        const void* const outputs[] = {busNbr, slotNbr, crateNbr, posInCrate};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 6); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        return instrument->MvDrv_getInstrumentDataEx(modelName, modelNameSize, serialNbr, serialNbrSize,
                                                     busNbr, slotNbr, crateNbr, posInCrate);
    });
}

// The reference is 32 bits wide and a 64-bit address does not fit: the
// handle stands for the register set.
ViStatus Morvn_getHWControl(ViSession handle, ViUInt32* reference)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_getHWControl(0x%x, %p)\n", handle,
              static_cast<void*>(reference));
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        if (reference == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        *reference = instrument->GetHW_Control() != nullptr ? handle : 0;
        return DDrStatus();
    });
}
