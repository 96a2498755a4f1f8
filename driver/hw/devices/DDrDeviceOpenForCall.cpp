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
    // read) leaves it open all the same.
    if (m_openedHere && m_device.IsOpen()) {
        m_device.Close();
    }
}
