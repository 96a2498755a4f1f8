#include "TestKX823BoardRig.h"

#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrIOWire.h"
#include "DDrModelList.h"
#include "DDrSettlingTime.h"
#include "DDrSimOptions.h"
#include "MvStatusCodes.h"
#include "TRcBoardKX823.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcFamilySb1.h"

#include <algorithm>
#include <cstdio>

TestKX823Module::TestKX823Module(const char* model, const UTlIniFile& ini)
    : TRcSimBoardKXxxx(DDrIOInterface::Get()->GetLogFile(), DDrModelList::GetModelFromName(model),
                       DDrSimOptions(), ini)
{}

DDrStatus TestKX823Module::DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                           uint32_t outLength, uint32_t* returned)
{
    const uint32_t number = requests++;
    const uint32_t request = DDrIOCtl::RequestOf(code);
    if (request == IOCTL_READ_WRITE && failingList == number) {
        return MORVANE_ERROR_IO_WRITE;
    }
    if (request == IOCTL_ACQEND_WAITFOR && waitFails) {
        return MORVANE_ERROR_IO_READ;
    }
    if (request == IOCTL_GET_RESOURCES && resourcesFail) {
        return MORVANE_ERROR_IO_READ;
    }
    if (request == IOCTL_INIT && initFails) {
        return initFailure;
    }
    if (request == IOCTL_READ_WRITE && listsFail) {
        return MORVANE_ERROR_IO_WRITE;
    }
    if (servesBlockWrites && (request == IOCTL_WRITE_BLK_FIXED || request == IOCTL_WRITE_DMA)) {
        blockWriteBytes += request == IOCTL_WRITE_DMA ? outLength : inLength;
        return DDrStatus();
    }
    if (request == IOCTL_READ_FIXED && in != nullptr && inLength >= 8) {
        uint32_t words[2] = {static_cast<const uint32_t*>(in)[0], static_cast<const uint32_t*>(in)[1]};
        DDrIOWire::FromWire(words, 2);
        if (failingBlockRead && words[0] == *failingBlockRead) {
            return MORVANE_ERROR_IO_READ;
        }
        auto* const answer = static_cast<uint32_t*>(out);
        if (readScript && answer != nullptr && outLength / 4 >= words[1] &&
            readScript(words[0], words[1], answer)) {
            DDrIOWire::ToWire(answer, words[1]);
            *returned = 4 * words[1];
            TraceRead(words[0]);
            return DDrStatus();
        }
    }
    if (request == IOCTL_INTRPT_STATUS && out != nullptr && outLength >= 4) {
        DDrIOWire::Store32(static_cast<uint8_t*>(out), interruptWord);
        *returned = 4;
        return DDrStatus();
    }
    return TRcSimBoardKXxxx::DeviceIOControl(code, in, inLength, out, outLength, returned);
}

uint32_t TestKX823Module::WaitForAcqEnd(uint32_t)
{
    return waitWord;
}

std::vector<std::string> TestKX823Module::Take()
{
    std::vector<std::string> taken;
    taken.swap(trace);
    return taken;
}

void TestKX823Module::ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing)
{
    TraceRead(address);
    if (spiEeprom && address == SpiEepromRegister) {
        std::fill(out, out + count, spiEeprom->ReadRegister());
        return;
    }
    if (!readScript || !readScript(address, count, out)) {
        TRcSimBoardKXxxx::ReadFromControlRegister(out, address, count, advancing);
    }
}

void TestKX823Module::TraceRead(uint32_t address)
{
    if (record) {
        char line[16];
        std::snprintf(line, sizeof(line), "R %04X", address);
        trace.emplace_back(line);
    }
}

void TestKX823Module::WriteToControlRegister(uint32_t address, uint32_t value)
{
    ++writes;
    if (record) {
        char line[24];
        std::snprintf(line, sizeof(line), "W %04X %08X", address, value);
        trace.emplace_back(line);
    }
    if (spiEeprom && address == SpiEepromRegister) {
        spiEeprom->WriteRegister(value);
        return;
    }
    TRcSimBoardKXxxx::WriteToControlRegister(address, value);
}

TestKX823BoardRig::TestKX823BoardRig(const char* model, const Build& build, int32_t visibility,
                                     const MakeBoard& makeBoard)
    : geoMap(ini)
{
    ++s_liveRigs;
    TRcFamilySb1::Register();
    sim = std::make_unique<TestKX823Module>(model, ini);
    if (build) {
        build(dynamic_cast<TRcDesc&>(*sim->GetDDrDescP()));
    }
    sim->SetNoSleep(true);
    sim->Open();
    board = makeBoard ? makeBoard(*sim, ini, geoMap) : std::make_unique<TRcBoardKX823>(*sim, ini, geoMap);
    created = board->Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {visibility}, 1, -1);
    if (created.GetSeverity() > 2) {
        return;
    }
    setup = std::make_unique<TestRcInstrSetup>(setupList, board->GetTRcDesc());
    for (int32_t channel = 0; channel < board->GetTRcDesc().GetNbrOfDigChannels(); ++channel) {
        setup->AddChannel(*board->GetDigChanDesc(channel));
    }
    setup->Update();
}

TestKX823BoardRig::~TestKX823BoardRig()
{
    board->Clean();
    board.reset();
    sim.reset();
    if (--s_liveRigs == 0) {
        DDrIOInterface::Delete(false);
    }
}

DDrStatus TestKX823BoardRig::LoadFull(uint32_t* settling)
{
    DDrSettlingTime time;
    afterLoad = TRcBoard::AfterLoadNothing;
    const DDrStatus status = board->LoadFull(setup.get(), &setup->conf, &time, nullptr, &afterLoad);
    if (settling != nullptr) {
        *settling = time.Get();
    }
    return status;
}
