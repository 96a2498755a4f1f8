#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DDrDeviceSim.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvDriverFolderFixture.h"
#include "TestFailingDeviceSim.h"

// A folder holding the given bit files, in which the simulated modules of
// one family code are those of TestFailingDeviceSim, so that a test can
// refuse one of their requests; the product's simulated module is back
// after the test.
template <class Simulated> class MorvnFailingSimFixture : public MvDriverFolderFixture
{
protected:
    void Enter(int32_t familyCode, const std::vector<std::string>& bitFiles)
    {
        EnterFolder(bitFiles);
        MvDrvLibrary::Register();
        m_familyCode = familyCode;
        DDrDeviceSim::RegisterSimBoard(familyCode, &TestFailingDeviceSim<Simulated>::Make);
    }

    void TearDown() override
    {
        TestFailingDeviceRequests::requestsToFail = 0;
        TestFailingDeviceRequests::requestCounted.clear();
        TestFailingDeviceRequests::requests.clear();
        Morvn_closeAll();
        DDrDeviceSim::RegisterSimBoard(m_familyCode, &Simulated::Make);
        MvDriverFolderFixture::TearDown();
    }

private:
    int32_t m_familyCode = DDrDeviceSim::OtherFamilies;
};
