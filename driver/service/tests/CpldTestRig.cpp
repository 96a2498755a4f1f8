#include "CpldTestRig.h"

#include "DDrIOCtl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

CpldTestRig::CpldTestRig()
    : rig(kmod::KernelModule::Layout::PerDeviceNodes, 1), device((rig.Find(), rig.OpenDevice(0))),
      control(device)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("cpld_") + test->test_suite_name() + "_" + test->name() + "_" +
                       std::to_string(::getpid());
    // A parameterised test's names hold slashes: one folder of the temporary
    // folder, so that its removal leaves nothing behind.
    std::replace(name.begin(), name.end(), '/', '_');
    folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(folder);
}

CpldTestRig::~CpldTestRig()
{
    std::filesystem::remove_all(folder);
}

std::string CpldTestRig::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string CpldTestRig::Write(const std::string& name, const std::string& text) const
{
    return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

size_t CpldTestRig::ListRequests() const
{
    size_t lists = 0;
    for (const auto& request : rig.kernel.Journal()) {
        lists += DDrIOCtl::RequestOf(request.code) == IOCTL_READ_WRITE ? 1 : 0;
    }
    return lists;
}

void CpldTestRig::FailListRequest(uint32_t skip)
{
    kmod::KernelModule::Fault fault;
    fault.request = IOCTL_READ_WRITE;
    fault.skip = skip;
    rig.kernel.InjectFault(fault);
}

OwnVme::OwnVme(uint8_t compression) : bytes{'_', '_', 'V', 'M', 'E', '1', '.', '0', compression} {}

OwnVme& OwnVme::Byte(uint8_t value)
{
    bytes.push_back(value);
    return *this;
}

OwnVme& OwnVme::Bytes(std::initializer_list<uint8_t> values)
{
    bytes.insert(bytes.end(), values);
    return *this;
}

OwnVme& OwnVme::Word(uint16_t value)
{
    return Bytes({static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}
