// The self-tests of simulated models and of an instrument the caller opened.
#include <cstdio>
#include <string>

#include "LWwMorvnTestTools.h"
#include "MvDrvA0SelfTests.h"
#include "MvDrvFrame.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

using Tools = LWwMorvnTestTools;
#include "UTlTimer.h"

namespace self_tests_instr {

constexpr bool Verbose = true;

void TestAllModels(bool& result, std::ostream& out)
{
    out << "// Tests All simulated instruments (each one must be able to be simulated)" << std::endl;
    char names[4096] = {};
    Tools::Check(result, Morvn_getModelList(0, names, sizeof names), VI_SUCCESS, "getModelList", "", out);
    uint32_t index = 0;
    // Each model's test closes what it opened: no close of the whole
    // library, which would close the instruments of its other users too.
    for (const std::string& name : Tools::GetList(names)) {
        if (!Tools::SkipModel(name, index)) {
            Tools::TestModelAndAllOptions(result, name, Verbose, out);
        }
        ++index;
    }
}

} // namespace self_tests_instr

// A C caller cannot catch an exception: a test that runs out of memory, in
// its report or in its own lists, answers so (MvDrvFrame::Guarded), as every
// other call of the library does.
ViStatus MorvnA0_testSimInstr_LogCb(ViInt32 testType, ViConstString model, ViConstString option,
                                    MvSelfTestLogCallback logCallback)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        if (testType < 0 || testType > 2) {
            return VI_ERROR_PARAMETER1;
        }
        if (testType != 2 && model == nullptr) {
            return VI_ERROR_PARAMETER2;
        }
        if (testType == 1 && option == nullptr) {
            return VI_ERROR_PARAMETER3;
        }
        UTlTimer timer;
        timer.Start();
        Tools::Report report(logCallback);
        std::ostream& out = report.Stream();
        bool result = true;
        if (testType == 2) {
            self_tests_instr::TestAllModels(result, out);
        } else {
            out << "// Test instrument " << model << std::endl;
            if (testType == 1) {
                Tools::TestModelAndOneOption(result, model, self_tests_instr::Verbose, option, out);
            } else {
                Tools::TestModelAndAllOptions(result, model, self_tests_instr::Verbose, out);
            }
        }
        timer.Stop();
        out << "Time:" << timer.GetTotalTimeString(UTlTimer::HideName) << std::endl;
        return Tools::Result(result);
    });
}

ViStatus MorvnA0_testSimInstr(ViInt32 testType, ViConstString model, ViConstString option)
{
    return MorvnA0_testSimInstr_LogCb(testType, model, option, nullptr);
}

ViStatus MorvnA0_testRealInstr_LogCb(ViUInt32 instrumentId, MvSelfTestLogCallback logCallback)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        Tools::Report report(logCallback);
        std::ostream& out = report.Stream();
        char name[32] = {};
        ViInt32 serial = 0;
        ViInt32 bus = 0;
        ViInt32 slot = 0;
        const ViStatus found = Morvn_getInstrumentData(instrumentId, name, &serial, &bus, &slot);
        name[sizeof name - 1] = '\0';
        if (found != VI_SUCCESS) {
            return found;
        }
        char description[255] = {};
        std::snprintf(description, sizeof description, "%s SN%i", name, serial);
        bool result = true;
        Tools::TestInstrument(result, instrumentId, description, self_tests_instr::Verbose, out);
        if (result) {
            out << "PASS: " << description << " tested successfully" << std::endl;
        }
        return Tools::Result(result);
    });
}

ViStatus MorvnA0_testRealInstr(ViUInt32 instrumentId)
{
    return MorvnA0_testRealInstr_LogCb(instrumentId, nullptr);
}
