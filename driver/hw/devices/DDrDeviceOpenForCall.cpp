#include "DDrDeviceOpenForCall.h"

#include "DDrDevice.h"

DDrDeviceOpenForCall::DDrDeviceOpenForCall(DDrDevice& device)
    : m_device(device), m_openedHere(!device.IsOpen())
{
    if (m_openedHere) {
        m_status = device.Open();
    }
}

DDrDeviceOpenForCall::~DDrDeviceOpenForCall()
{
    // An open that reached the module and then failed (its resources not
    // read) leaves it open all the same; a device that cannot tell whether
    // it is open (a VISA one) is closed after an open that worked.
    if (m_openedHere && (m_status.GetSeverity() < 2 || m_device.IsOpen())) {
        m_device.Close();
    }
}
