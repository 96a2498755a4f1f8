#pragma once

#include "DDrCalProgress.h"
#include "DDrDevicePcie.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "GEnBoard.h"
#include "GEnChannelSetup.h"
#include "GEnFamily.h"
#include "GEnTimebaseSetup.h"
#include "TRcFamilySb2.h"
#include "TRcInstrGenSetups.h"
#include "TRcInstrSetup.h"
#include "TestG4Module.h"
#include "TestGenSetup.h"
#include "TestIniFile.h"
#include "TestKmodRig.h"
#include "TestModuleImage.h"
#include "TestRcBoardConf.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <memory>

// A generator board of a model on the recording module, created as a
// single master, with the instrument setup of that one module whose
// generator setups are the test's (the timebase and channels 0 and 1, the
// second one present when the board has it). The module does not sleep.
// Destruction cleans the board and deletes the device layer.
class TestG4BoardRig
{
public:
    explicit TestG4BoardRig(const char* model) : geoMap(ini)
    {
        TRcFamilySb2::Register();
        GEnFamily::Register();
        sim = std::make_unique<TestG4Module>(DDrIOInterface::Get()->GetLogFile(),
                                             DDrModelList::GetModelFromName(model), DDrSimOptions(), ini);
        sim->SetNoSleep(true);
        sim->Open();
        Make(*sim);
    }
    // The board on the modelled PCIe module behind the kernel module's
    // stand-in, whose EEPROM carries the model's image: a module that is not
    // simulated, its registers plain memory. `sim` stays null.
    struct Hardware
    {
    };
    TestG4BoardRig(const char* model, Hardware) : geoMap(ini)
    {
        TRcFamilySb2::Register();
        GEnFamily::Register();
        kmod = std::make_unique<TestKmodRig>(kmod::KernelModule::Layout::PerDeviceNodes, 2);
        TestModuleImage::Store(*kmod->modules[1], TestModuleImage::Of(model, 1));
        created = kmod->Find();
        hardware = std::make_unique<DDrDevicePcie>(&kmod->driver, 1, kmod->sink.found[1].name,
                                                   DDrIOInterface::Get()->GetLogFile());
        hardware->SetNoSleep(true);
        // The board opens the device itself.
        created.KeepWorse(hardware->Open());
        hardware->Close();
        if (created.GetSeverity() <= 2) {
            Make(*hardware);
        }
    }
    TestG4BoardRig(const TestG4BoardRig&) = delete;
    TestG4BoardRig& operator=(const TestG4BoardRig&) = delete;
    ~TestG4BoardRig()
    {
        setup.reset();
        if (board != nullptr) {
            board->Clean();
        }
        board.reset();
        sim.reset();
        hardware.reset();
        kmod.reset();
        DDrIOInterface::Delete(false);
    }

    GEnTimebaseSetup& Timebase() const { return gen->m_timebase; }
    GEnChannelSetup& Channel(int32_t index) const { return index == 0 ? gen->m_channel : gen->m_channel1; }

    TestIniFile ini;
    DDrGeoMap geoMap;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    TestRcBoardConf conf{setupList};
    std::unique_ptr<TestKmodRig> kmod;
    std::unique_ptr<DDrDevicePcie> hardware;
    std::unique_ptr<TestG4Module> sim;
    std::unique_ptr<GEnBoard> board;
    DDrStatus created;
    DDrStatus setupStatus;
    std::unique_ptr<TRcInstrSetup> setup;
    TestGenSetups* gen = nullptr;

private:
    void Make(DDrDevice& device)
    {
        board = std::make_unique<GEnBoard>(device, ini, geoMap);
        created = board->Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1);
        if (created.GetSeverity() > 2) {
            return;
        }
        const TRcInstrGenSetups::Factory previous = TRcInstrGenSetups::GetFactory();
        TRcInstrGenSetups::SetFactory([this](UTlAttrList& attrList, TRcBoard* const*, uint32_t, uint32_t,
                                             TRcAcqSetup&, TRcTbSetup*, const UTlSetupBase::Visibility&) {
            auto setups = std::make_unique<TestGenSetups>(attrList, board->GetTRcDesc());
            setups->present = {board->GetNbrOfGenChannels() > 0, board->GetNbrOfGenChannels() > 1};
            gen = setups.get();
            return setups;
        });
        TRcBoard* boards[] = {board.get()};
        setupStatus =
            TRcInstrSetup::Create(setupList, boards, 1, 0, &conf, UTlSetupBase::Visibility::Private, setup);
        TRcInstrGenSetups::SetFactory(previous);
    }
};
