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
    if (m_openedHere && m_status.GetSeverity() < 2) {
        m_device.Close();
    }
}
