#include "TestDevice.h"

#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrIOResources.h"
#include "DDrIOWire.h"
#include "DDrInstrId.h"
#include "MvStatusCodes.h"
#include "TestDesc.h"

std::atomic<int32_t> TestDevice::s_alive{0};

namespace {

// A bridge-PCI module: its configuration identity is word 0 of its image.
pcimodel::PciModule::Setup TestDeviceModuleSetup(const TestDevice::Setup& setup,
                                                 const TestModuleImage::Image& image)
{
    pcimodel::PciModule::Setup module;
    module.vendorId = TestModuleImage::VendorId(image);
    module.deviceId = TestModuleImage::DeviceId(image);
    module.busNumber = static_cast<uint32_t>(setup.bus);
    module.slotNumber = static_cast<uint32_t>(setup.slot);
    return module;
}

} // namespace

TestDevice::TestDevice(const Setup& setup)
    : DDrDevice(DDrIOInterface::Get()->GetLogFile(), BusPCI), m_setup(setup),
      m_image(TestModuleImage::Of(setup.model, setup.serial)),
      m_module(TestDeviceModuleSetup(setup, m_image)), m_server(m_module, 0)
{
    TestModuleImage::Store(m_module, m_image);
    ++s_alive;
}

TestDevice::~TestDevice()
{
    --s_alive;
}

TestDesc& TestDevice::GetTestDesc() const
{
    return dynamic_cast<TestDesc&>(*GetDesc());
}

DDrStatus TestDevice::Open()
{
    ++m_openCount;
    if (m_openStatus.GetSeverity() > 1) {
        return m_openStatus;
    }
    m_open = true;
    DDrStatus status(ReadResourcesAndEEPROM(false, false));
    ApplyToDescriptor();
    status.KeepWorse(m_openStatus);
    return status;
}

void TestDevice::ApplyToDescriptor() const
{
    auto* const desc = dynamic_cast<TestDesc*>(GetDesc());
    if (desc == nullptr) {
        return;
    }
    desc->SetCrcOk(m_crcOk);
    desc->SetValid(m_valid);
    if (m_setup.boardType.has_value()) {
        desc->SetBoardType(static_cast<DDrDesc::BoardType>(*m_setup.boardType));
    }
}

void TestDevice::SetCrcOk(bool crcOk)
{
    m_crcOk = crcOk;
    ApplyToDescriptor();
}

void TestDevice::SetValid(bool valid)
{
    m_valid = valid;
    ApplyToDescriptor();
}

DDrStatus TestDevice::Close()
{
    m_open = false;
    return DDrStatus();
}

DDrInstrId TestDevice::GetFutureInstrID() const
{
    return DDrInstrId(GetDeviceNb() + 1, 0);
}

DDrStatus TestDevice::DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                      uint32_t outLength, uint32_t* returned)
{
    uint32_t answered = 0;
    DDrStatus status;
    switch (DDrIOCtl::RequestOf(code)) {
    case IOCTL_GET_RESOURCES:
        status = Resources(out, outLength, &answered);
        break;
    case IOCTL_GET_VERSION:
        if (outLength < 4) {
            return MORVANE_ERROR_BUFFER_OVERFLOW;
        }
        DDrIOWire::Store32(static_cast<uint8_t*>(out), m_kernelVersion);
        answered = 4;
        break;
    case IOCTL_RESTORE_BARS:
        status = m_powerStatus;
        break;
    default: {
        kmod::RequestServer::Block block{static_cast<const uint8_t*>(in), inLength,
                                         static_cast<uint8_t*>(out), outLength, 0};
        if (m_server.Serve(DDrIOCtl::RequestOf(code), block) != 0) {
            status = MORVANE_ERROR_IO_READ;
        }
        answered = block.returned;
        break;
    }
    }
    if (returned != nullptr) {
        *returned = answered;
    }
    return status;
}

DDrStatus TestDevice::Resources(void* out, uint32_t outLength, uint32_t* returned) const
{
    if (m_setup.resourcesFail) {
        return MORVANE_ERROR_IO_READ;
    }
    if (outLength < DDrIOResources::Bytes) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    DDrIOResources resources;
    resources.controlSize = pcimodel::PciModule::ControlWindowSize;
    resources.directSize = m_module.GetSetup().directWindowSize;
    resources.bus = static_cast<uint32_t>(m_setup.bus);
    resources.slot = static_cast<uint32_t>(m_setup.slot);
    resources.location = m_setup.resourceName;
    resources.Encode(static_cast<uint8_t*>(out));
    *returned = DDrIOResources::Bytes;
    return DDrStatus();
}
