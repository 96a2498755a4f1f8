// Coding one new setup of a Brisa board (timebase, FEN863, front ends and
// quad ADC) into a register list, beside executing that list on the module
// behind the kernel module's stand-in, in the same iterations.
#include <benchmark/benchmark.h>

#include "BrisaModule.h"
#include "DDrCalProgress.h"
#include "DDrDevicePcie.h"
#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "DDrPartList.h"
#include "HW_ListExec.h"
#include "TRcCalDescBrisa.h"
#include "TRcCalPartList.h"
#include "TRcCalTimers.h"
#include "TRcDescBrisa.h"
#include "TRcFamilyQuad.h"
#include "TRcMezzR3659E_41668.h"
#include "TRcTimebaseCntrlBrisa.h"
#include "TestIniFile.h"
#include "TestKmodRig.h"
#include "TestModuleImage.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"

#include <chrono>
#include <memory>

namespace {

// One Brisa module opened through the per-device nodes, with the timebase
// and the mezzanine on its register set and the setups of a one-module
// instrument.
class BrisaSetupRig
{
public:
    BrisaSetupRig() : m_rig(kmod::KernelModule::Layout::PerDeviceNodes, 2)
    {
        TRcFamilyQuad::Register();
        m_rig.modules[1]->AttachRegisterLogic(&m_logic);
        TRcDescBrisa written(MvIface{}, MvDevTypeDigitizer);
        written.BuildConfiguration("C06", 4, 0, DDrModelList::GetModel(TRcDescBrisa::ModelR3659E663), nullptr,
                                   nullptr);
        TestModuleImage::Image image{};
        written.CodeIntoRaw(image.data());
        TestModuleImage::Store(*m_rig.modules[1], image);
        m_rig.Find();
        m_device = std::make_unique<DDrDevicePcie>(&m_rig.driver, 1, m_rig.sink.found[1].name,
                                                   DDrIOInterface::Get()->GetLogFile());
        m_device->SetNoSleep(true);
        m_device->Open();
        const auto& desc = dynamic_cast<const TRcDescBrisa&>(*m_device->GetDesc());
        m_timebase = std::make_unique<TRcTimebaseCntrlBrisa>(
            m_parts, m_calParts, m_timers, m_calDesc, m_attributes, desc, &m_device->GetControl(), m_ini);
        m_mezzanine = std::make_unique<TRcMezzR3659E_41668>(m_attributes, nullptr, m_parts, m_calParts,
                                                            m_timers, m_calDesc, desc, desc,
                                                            &m_device->GetControl(), 0, 0, 1, -1);
        m_setup.AddChannel(*m_mezzanine->GetChanDesc(0));
        m_setup.AddChannel(*m_mezzanine->GetChanDesc(1));
        m_setup.Update();
    }
    ~BrisaSetupRig()
    {
        m_mezzanine.reset();
        m_timebase.reset();
        m_device->Close();
    }

    void Code(HW_ListExec& list)
    {
        TRcTimebaseCntrlA::RequiredOperation required = 0;
        m_timebase->ConfigureForNewSetup(&list, m_setup, m_setup.conf, nullptr, &required);
        m_mezzanine->ConfFull(list, m_setup, m_setup.conf);
    }
    bool Execute(HW_ListExec& list) { return list.Execute(*m_device).GetSeverity() < 2; }

private:
    pcimodel::BrisaModule m_logic;
    TestKmodRig m_rig;
    std::unique_ptr<DDrDevicePcie> m_device;
    UTlAttrList m_attributes{1};
    DDrPartList m_parts;
    TRcCalPartList m_calParts;
    TRcCalTimers m_timers{m_attributes};
    TRcCalDescBrisa m_calDesc{1};
    TestIniFile m_ini;
    TestPartsDesc m_setupDesc;
    UTlAttrList m_setupList{1};
    TestRcInstrSetup m_setup{m_setupList, m_setupDesc};
    std::unique_ptr<TRcTimebaseCntrlBrisa> m_timebase;
    std::unique_ptr<TRcMezzR3659E_41668> m_mezzanine;
};

void BM_CodeNewSetup(benchmark::State& state)
{
    BrisaSetupRig rig;
    double coding = 0.0;
    double executing = 0.0;
    for (auto _ : state) {
        HW_ListExec list("new setup");
        const auto start = std::chrono::steady_clock::now();
        rig.Code(list);
        const auto coded = std::chrono::steady_clock::now();
        const bool executed = rig.Execute(list);
        const auto done = std::chrono::steady_clock::now();
        if (!executed) {
            state.SkipWithError("the list did not execute");
            break;
        }
        const double codeSeconds = std::chrono::duration<double>(coded - start).count();
        coding += codeSeconds;
        executing += std::chrono::duration<double>(done - coded).count();
        state.SetIterationTime(codeSeconds);
    }
    state.counters["execute_s"] = benchmark::Counter(executing, benchmark::Counter::kAvgIterations);
    state.counters["code_per_execute"] = executing > 0.0 ? coding / executing : 0.0;
}
BENCHMARK(BM_CodeNewSetup)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
