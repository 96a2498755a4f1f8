#include "DDrServiceHooks.h"

#include "DDrDevice.h"
#include "DDrLogicDevCPLDMain.h"

#include <memory>

namespace {

class MainCPLDProgrammer : public DDrDevice::MainCPLD
{
public:
    explicit MainCPLDProgrammer(HW_Control& control) : m_cpld(&control) {}

    DDrStatus Program(const std::string& fileName) override { return m_cpld.Program(0, fileName, 0); }

private:
    DDrLogicDevCPLDMain m_cpld;
};

std::unique_ptr<DDrDevice::MainCPLD> MakeMainCPLDProgrammer(HW_Control& control)
{
    return std::make_unique<MainCPLDProgrammer>(control);
}

} // namespace

void DDrServiceHooks::Install()
{
    DDrDevice::InstallMainCPLDMaker(&MakeMainCPLDProgrammer);
}
