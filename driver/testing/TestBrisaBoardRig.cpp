#include "TestBrisaBoardRig.h"

#include "DDrDevicePcie.h"
#include "DDrIOInterface.h"
#include "DDrInstrOptions.h"
#include "DDrModelList.h"
#include "DDrSettlingTime.h"
#include "MvModelOption.h"
#include "TRcBoardBrisa.h"
#include "TRcBoardConfA.h"
#include "TRcDescBrisa.h"
#include "TRcFamilyQuad.h"
#include "TRcInstrBrisa.h"
#include "TRcInstrSetup.h"

TestBrisaBoardRig::TestBrisaBoardRig(const Build& build, int32_t visibility, bool memory,
                                     const MakeBoard& makeBoard, const std::vector<uint32_t>& options)
    : rig(kmod::KernelModule::Layout::PerDeviceNodes, 2), geoMap(ini)
{
    TRcFamilyQuad::Register();
    logic.Attach(*rig.modules[1]);
    TRcDescBrisa written(MvIface{}, MvDevTypeDigitizer);
    written.BuildConfiguration("C06", 4, 0, DDrModelList::GetModel(TRcDescBrisa::ModelR3659E663), nullptr,
                               nullptr);
    if (memory) {
        written.AddOption(DDrModelList::GetOption(TRcDescBrisa::OptionM256M));
    }
    for (const uint32_t option : options) {
        written.AddOption(DDrModelList::GetOption(option));
    }
    Image image{};
    written.CodeIntoRaw(image.data());
    if (build) {
        build(image);
    }
    TestModuleImage::Store(*rig.modules[1], image);
    opened = rig.Find();
    device = std::make_unique<DDrDevicePcie>(&rig.driver, 1, rig.sink.found[1].name,
                                             DDrIOInterface::Get()->GetLogFile());
    device->SetNoSleep(true);
    // The board opens the device itself.
    opened.KeepWorse(device->Open());
    device->Close();
    board =
        makeBoard ? makeBoard(*device, ini, geoMap) : std::make_unique<TRcBoardBrisa>(*device, ini, geoMap);
    created = board->Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {visibility}, 1, -1);
    if (created.GetSeverity() > 2) {
        return;
    }
    conf.reset(TRcInstrBrisa::new_TRcBoardConf(Desc(), ini, list));
    TRcBoard* boards[] = {board.get()};
    created.KeepWorse(
        TRcInstrSetup::Create(setupList, boards, 1, 0, conf.get(), UTlSetupBase::Visibility::Publish, setup));
}

TestBrisaBoardRig::~TestBrisaBoardRig()
{
    setup.reset();
    conf.reset();
    board->Clean();
    board.reset();
    device.reset();
    DDrIOInterface::Delete(false);
}

void TestBrisaBoardRig::SetByte(Image& image, size_t index, int32_t shift, uint32_t value)
{
    auto word = static_cast<uint32_t>(image[index]);
    word = (word & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
    image[index] = static_cast<int32_t>(word);
}

DDrStatus TestBrisaBoardRig::Init()
{
    DDrInstrOptions options;
    options.m_noSleep = true;
    DDrStatus status = board->Init(options, false);
    status.KeepWorse(board->Init_Child(*setup, false));
    return status;
}

DDrStatus TestBrisaBoardRig::LoadFull(TRcBoard::AfterLoadType* afterLoad)
{
    DDrSettlingTime settling;
    TRcBoard::AfterLoadType after = TRcBoard::AfterLoadNothing;
    return board->LoadFull(setup.get(), conf.get(), &settling, nullptr,
                           afterLoad != nullptr ? afterLoad : &after);
}

TRcDescBrisa& TestBrisaBoardRig::Desc() const
{
    return dynamic_cast<TRcDescBrisa&>(*device->GetDesc());
}
