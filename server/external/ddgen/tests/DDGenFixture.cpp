#include "DDGenFixture.h"

#include "IS_GftApiMapper.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentFactoryDDGen.h"
#include "IS_InstrumentServer.h"

void DDGenFixture::SetUp()
{
    ServerFixture::SetUp();
    GftSimulation::Reset();
    IS_GftApiMapper::SetSeam({});
    StoreOption(QStringLiteral("Performance/EnableSleep"), 1);
    StoreOption(QStringLiteral("Performance/SleepValue"), 1);
    IS_InstrumentFactoryDDGen::RegisterWithServer();
}

void DDGenFixture::TearDown()
{
    ServerFixture::TearDown();
    IS_GftApiMapper::SetSeam({});
    GftSimulation::Reset();
}

IS_InstrumentServer* DDGenFixture::Detect(const std::vector<GftSimulation::DeviceSpec>& devices)
{
    GftSimulation::DeviceSpec device;
    device.serialNumber = Serial;
    device.bus = 2;
    device.logicalDevice = 7;
    device.hostName = "rack-a";
    GftSimulation::SetDevices(devices.empty() ? std::vector<GftSimulation::DeviceSpec>{device} : devices);
    IS_InstrumentServer* server = IS_InstrumentServer::instance();
    server->DetectInstruments();
    return server;
}

IS_InstrumentBase* DDGenFixture::Instrument() const
{
    return IS_InstrumentServer::instance()->InstrumentAt(0);
}

GftHandle DDGenFixture::Handle() const
{
    return Instrument()->Handle();
}
