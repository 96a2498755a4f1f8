#pragma once

#include "BrisaModule.h"
#include "DDrBoard.h"
#include "DDrCalProgress.h"
#include "DDrDevicePcie.h"
#include "DDrGeoMap.h"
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
#include "TestIniFile.h"
#include "TestKmodRig.h"
#include "TestModuleImage.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The modelled Brisa module that also writes down every register write it
// takes, as "W 0300 00400000".
class BrisaRecordingModule : public pcimodel::BrisaModule
{
public:
    void Written(uint32_t address, uint32_t value) override
    {
        char line[32];
        std::snprintf(line, sizeof line, "W %04X %08X", address, value);
        writes.emplace_back(line);
        pcimodel::BrisaModule::Written(address, value);
    }
    std::vector<std::string> TakeWrites()
    {
        std::vector<std::string> taken;
        taken.swap(writes);
        return taken;
    }

    std::vector<std::string> writes;
};

// A Brisa board of model R3659E663 (with 256 MB of DDR2) on the modelled
// module behind the kernel module's stand-in, opened as the driver opens
// it, its descriptor changed by the build hook, created as a single master
// with the given visibility, with the setup of a one-module instrument and
// the family's board configuration.
class BrisaBoardRig
{
public:
    using Image = TestModuleImage::Image;
    using Build = std::function<void(Image& image)>;

    // The descriptor fields the tests change, each a byte of the image.
    static void SetNbrDigChannels(Image& image, uint32_t channels) { SetByte(image, 33, 0, channels); }
    static void SetTimebaseType(Image& image, uint32_t type) { SetByte(image, 33, 16, type); }
    static void SetAdcsPerChannel(Image& image, uint32_t adcs) { SetByte(image, 43, 16, adcs); }

    explicit BrisaBoardRig(const Build& build = {}, int32_t visibility = 0, bool memory = true)
        : rig(kmod::KernelModule::Layout::PerDeviceNodes, 2), geoMap(ini)
    {
        TRcFamilyQuad::Register();
        rig.modules[1]->AttachRegisterLogic(&logic);
        TRcDescBrisa written(MvIface{}, MvDevTypeDigitizer);
        written.BuildConfiguration("C06", 4, 0, DDrModelList::GetModel(TRcDescBrisa::ModelR3659E663), nullptr,
                                   nullptr);
        if (memory) {
            written.AddOption(DDrModelList::GetOption(TRcDescBrisa::OptionM256M));
        }
        Image image{};
        written.CodeIntoRaw(image.data());
        if (build) {
            build(image);
        }
        TestModuleImage::Store(*rig.modules[1], image);
        EXPECT_EQ(rig.Find().GetCode(), 0);
        device = std::make_unique<DDrDevicePcie>(&rig.driver, 1, rig.sink.found[1].name,
                                                 DDrIOInterface::Get()->GetLogFile());
        device->SetNoSleep(true);
        // The first opening reads the descriptor; the board opens the device
        // itself.
        EXPECT_EQ(device->Open().GetCode(), 0);
        device->Close();
        board = std::make_unique<TRcBoardBrisa>(*device, ini, geoMap);
        created = board->Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {visibility}, 1, -1);
        if (created.GetSeverity() > 2) {
            return;
        }
        conf.reset(TRcInstrBrisa::new_TRcBoardConf(Desc(), ini, list));
        TRcBoard* boards[] = {board.get()};
        TRcInstrSetup::Create(setupList, boards, 1, 0, conf.get(), UTlSetupBase::Visibility::Publish, setup);
    }
    BrisaBoardRig(const BrisaBoardRig&) = delete;
    BrisaBoardRig& operator=(const BrisaBoardRig&) = delete;
    ~BrisaBoardRig()
    {
        setup.reset();
        conf.reset();
        board->Clean();
        board.reset();
        device.reset();
        DDrIOInterface::Delete(false);
    }

    // The initialisation of a module the instrument opens.
    DDrStatus Init()
    {
        DDrInstrOptions options;
        options.m_noSleep = true;
        DDrStatus status = board->Init(options, false);
        status.KeepWorse(board->Init_Child(*setup, false));
        return status;
    }
    TRcDescBrisa& Desc() const { return dynamic_cast<TRcDescBrisa&>(*device->GetDesc()); }
    DDrStatus LoadFull(TRcBoard::AfterLoadType* afterLoad = nullptr)
    {
        DDrSettlingTime settling;
        TRcBoard::AfterLoadType after = TRcBoard::AfterLoadNothing;
        return board->LoadFull(setup.get(), conf.get(), &settling, nullptr,
                               afterLoad != nullptr ? afterLoad : &after);
    }

    static void SetByte(Image& image, size_t index, int32_t shift, uint32_t value)
    {
        auto word = static_cast<uint32_t>(image[index]);
        word = (word & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
        image[index] = static_cast<int32_t>(word);
    }

    BrisaRecordingModule logic;
    TestKmodRig rig;
    std::unique_ptr<DDrDevicePcie> device;
    TestIniFile ini;
    DDrGeoMap geoMap;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    std::unique_ptr<TRcBoardBrisa> board;
    DDrStatus created;
    std::unique_ptr<TRcBoardConfA> conf;
    std::unique_ptr<TRcInstrSetup> setup;
};
