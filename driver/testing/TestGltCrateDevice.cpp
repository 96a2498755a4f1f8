#include "TestGltCrateDevice.h"

#include "DDrAlmaNode.h"
#include "DDrDeviceVme.h"
#include "DDrIOInterface.h"

TestGltCrateDevice::TestGltCrateDevice(vmemodel::Glt9066Card::Mezzanine mezzanine)
    : card(rig.modules[0], mezzanine)
{
    DDrIOInterface::Delete(false);
    DDrIOInterface::Get()->SetVmeBridgePort(rig.port);
    DDrIOInterface::Get()->SetKernelModulePort(kernelPort);
    DDrIOInterface::Get()->FindDevices(DDrIOInterface::FindAll);
    for (const auto& found : DDrIOInterface::Get()->GetDevicesMap()) {
        if (auto* const vme = dynamic_cast<DDrDeviceVme*>(found.second)) {
            device = vme;
        }
    }
}

TestGltCrateDevice::~TestGltCrateDevice()
{
    DDrIOInterface::Delete(false);
    DDrAlmaNode::SetProcessPort(nullptr);
}
