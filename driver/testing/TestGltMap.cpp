#include "TestGltMap.h"

#include "DDrAlmaNode.h"
#include "DDrVmeAlarm.h"
#include "MvVmeBridge.h"
#include "TestVmeRig.h"

namespace {

DDrVmeAlarm::Interval ShortAlarm(DDrVmeAlarm::Interval requested)
{
    return requested.seconds >= 2 ? DDrVmeAlarm::Interval{0, 500000} : DDrVmeAlarm::Interval{0, 2000};
}

} // namespace

TestGltMap::TestGltMap(TestVmeRig& vme)
{
    DDrAlmaNode::SetProcessPort(&vme.port);
    DDrVmeAlarm::SetShaper(&ShortAlarm);
    io_alma_init();
    void* crcsr = nullptr;
    void* config = nullptr;
    io_alma_alloc_crcsr();
    io_alma_mmap_crcsr(3, &crcsr);
    io_tundra_init_pciconfig(crcsr, 0);
    io_alma_alloc_pciconfig();
    io_alma_mmap_pciconfig(18, &config);
    io_tundra_pciconfig_init_altera(config, Registers, Data);
    io_alma_unmap_pciconfig(config);
    io_tundra_init(crcsr, Registers, Data, 0xCFFF0000);
    io_tundra_clear_pciconfig(crcsr);
    io_alma_unmap_crcsr(crcsr);
    io_alma_alloc_device(Data);
    io_alma_mmap_device(Registers, &regs);
}

TestGltMap::~TestGltMap()
{
    io_alma_unmap_device(regs);
    io_alma_free_device();
    io_alma_free_crcsr();
    io_alma_free_pciconfig();
    io_alma_term();
    DDrVmeAlarm::SetShaper(nullptr);
    DDrAlmaNode::SetProcessPort(nullptr);
}
