#include "TRcDescHQxxx.h"
#include "UTlKeptTable.h"

#include "DDrModel.h"
#include "TRcDescDelaySet.h"

namespace {

enum HqRow : uint32_t
{
    HqRowKV839 = 10,
    HqRowKV839A = 11,
    HqRowKV810 = 12,
    HqRowKV896 = 13,
    HqRowHQ366 = 34,
    HqRowHQ363 = 35,
    HqRowHQ866 = 36,
    HqRowHQ863 = 37,
    HqRowHQ860 = 38,
    HqRowHQ836 = 39,
    HqRowHQ810 = 40,
    HqRowHQ896 = 41,
};

// The coupling bit the dual-input front ends add.
constexpr int32_t HqCouplingDualInput = 1;

} // namespace

std::unique_ptr<DDrDesc> TRcDescHQxxx::Make(MvIface iface, MvDevType devType)
{
    return std::make_unique<TRcDescHQxxx>(iface, devType);
}

void TRcDescHQxxx::BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                      const DDrModel& model, const uint8_t* data, const uint16_t* words)
{
    TRcDesc::BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    // The two converter rates of the models whose converters run at 500 MS/s.
    auto halfGigaRates = [this] {
        SetNamed("nbrAdcSR", 2);
        SetNamed("adcSR", 103, 0);
        SetNamed("adcSR", 102, 1);
        SetNamed("adcSR", 0, 2);
        SetNamed("adcSR", 0, 3);
    };
    const uint32_t row = model.modelId;
    switch (row) {
    case HqRowKV839:
    case HqRowKV839A:
        BuildNewBoard(0, 5, 0);
        if (row == HqRowKV839A) {
            SetNamed("calType", 4);
        }
        BuildNewFrontend(row == HqRowKV839A ? 12 : 2, 1);
        BuildNewDigitizer(0, 2);
        BuildNewTimebase(2, 107, 0);
        BuildNewDelayConstants(4);
        SetNamed("trcVersn", row == HqRowKV839A ? 1 : 4);
        break;
    case HqRowKV810:
    case HqRowKV896:
        BuildNewBoard(1, 6, 0);
        BuildNewFrontend(row == HqRowKV810 ? 4 : 3, 2);
        BuildNewDigitizer(0, 1);
        if (row == HqRowKV810) {
            BuildNewTimebase(2, 103, 0);
            SetNamed("2xSR", 105, 0);
            halfGigaRates();
            BuildNewDelayConstants(3);
        } else {
            BuildNewTimebase(2, 105, 0);
            SetNamed("2xSR", 107, 0);
            BuildNewDelayConstants(4);
        }
        SetNamed("trcVersn", 5);
        break;
    case HqRowHQ366:
    case HqRowHQ363:
    case HqRowHQ866:
    case HqRowHQ863: {
        const bool dual = row == HqRowHQ866 || row == HqRowHQ863;
        const MvSampRate rate = dual ? 107 : 105;
        BuildNewFrontend(1, 1);
        BuildNewDigitizer(0, dual ? 2 : 1);
        SetNamed("coupl", 9);
        BuildNewTimebase(0, rate, 0);
        BuildNewTrigger(0, 1);
        BuildNewBoard(2, 0, rate - 103);
        BuildNewDelayConstants(2);
        if (row == HqRowHQ363 || row == HqRowHQ863) {
            SetNamed("avgVarnt", 1);
            SetNamed("avgMem", row == HqRowHQ363 ? 0x200000 : 0x400000);
            SetNamed("trigVeto", 1);
        } else {
            SetNamed("avgMem", 0x100000);
        }
        SetNamed("trcVersn", 2);
        break;
    }
    case HqRowHQ860:
    case HqRowHQ836:
        BuildNewFrontend(row == HqRowHQ860 ? 4 : 3, 1);
        AddNamedBits("coupl", HqCouplingDualInput);
        SetNamed("feType", 5);
        SetNamed("dualIn", 1);
        SetNamed("dualChan", 0);
        SetNamed("FEAutoDetct", 1);
        SetNamed("calToUse", 3);
        BuildNewDigitizer(0, 1);
        if (row == HqRowHQ860) {
            BuildNewTimebase(2, 103, 0);
            halfGigaRates();
        } else {
            BuildNewTimebase(2, 105, 0);
        }
        BuildNewBoard(3, 15, 1);
        BuildNewTrigger(3, 1);
        SetNamed("avgMem", 0x100000);
        BuildNewDelayConstants(row == HqRowHQ860 ? 0 : 1);
        SetNamed("trcVersn", 3);
        break;
    case HqRowHQ810:
    case HqRowHQ896:
        BuildNewFrontend(row == HqRowHQ810 ? 4 : 3, 2);
        AddNamedBits("coupl", HqCouplingDualInput);
        SetNamed("feType", 5);
        BuildNewDigitizer(0, 1);
        if (row == HqRowHQ810) {
            BuildNewTimebase(2, 103, 0);
            SetNamed("2xSR", 105, 0);
            halfGigaRates();
        } else {
            BuildNewTimebase(2, 105, 0);
            SetNamed("2xSR", 107, 0);
        }
        BuildNewBoard(3, 6, 2);
        BuildNewTrigger(3, 1);
        SetNamed("avgMem", 0x200000);
        BuildNewDelayConstants(row == HqRowHQ810 ? 0 : 1);
        SetNamed("calToUse", 3);
        SetNamed("trcVersn", 3);
        break;
    default:
        break;
    }
}

void TRcDescHQxxx::BuildNewBoard(int32_t which, int32_t combination, int32_t count)
{
    switch (which) {
    case 0:
    case 1:
        BuildNewTrigger(3, 1);
        BuildNewSupport(1);
        SetNamed("luv361", 1);
        SetNamed("board", 0);
        break;
    case 2:
        BuildNewSupport(1);
        SetNamed("nbrDevs", count, 0);
        SetNamed("devType0", 1);
        SetNamed("devRegs0", 0);
        SetNamed("devProg", 0, 0);
        SetNamed("luv361", 0);
        SetNamed("board", 0);
        break;
    case 3:
        BuildNewBoard(1, combination, count);
        SetNamed("calType", 4);
        SetNamed("extVCO", 0);
        SetNamed("extTDC", 0);
        SetNamed("extClVCO", 1);
        SetNamed("stOnTrig", 0);
        SetNamed("avgVarnt", 2);
        SetNamed("nbrDevs", count, 0);
        SetNamed("devType0", 5);
        SetNamed("devRegs0", 1);
        SetNamed("devProg", 1, 0);
        SetNamed("board", 0);
        break;
    default:
        break;
    }
    SetNamed("chIleave", combination);
}

void TRcDescHQxxx::BuildNewDelayConstants(int32_t which)
{
    // Never destroyed by exit (an unload deletes it): an open while the program ends reads it in another
    // thread after exit has run the destructors of statics.
    static const std::vector<TRcDescDelaySet>& sets =
        UTlKeptTable::Make<std::vector<TRcDescDelaySet>>(std::initializer_list<TRcDescDelaySet>{
            {{-2100, -2650}, {{0, 85}, {1, 110}}},
            {{-1050, -2100, -2650}, {{0, 85}, {1, 110}}},
            {{-750, -1800, -2300}, {}},
            {{-2590, -3110}, {{0, 85}, {1, 110}}},
            {{-1540, -2590, -3110}, {{0, 85}, {1, 110}}},
        });
    TRcDescDelaySet::Apply(*this, sets, which);
}
