#include "TRcDescGLT9066.h"
#include "UTlKeptTable.h"

#include <vector>

#include "DDrModel.h"
#include "TRcDescDelaySet.h"

namespace {

enum Glt9066Row : uint32_t
{
    Glt9066RowFRT3066 = 77,
    Glt9066RowFRT1066 = 78,
    Glt9066RowFRT9566 = 79,
    Glt9066RowQNT8677 = 80,
    Glt9066RowQNT9066 = 81,
    Glt9066RowZNT8966 = 82,
    Glt9066RowXNT9966 = 83,
};

const std::vector<TRcDescDelaySet>& Glt9066DelaySets()
{
    // Never destroyed by exit (an unload deletes it): an open while the program ends reads it in another
    // thread after exit has run the destructors of statics.
    static const std::vector<TRcDescDelaySet>& sets =
        UTlKeptTable::Make<std::vector<TRcDescDelaySet>>(std::initializer_list<TRcDescDelaySet>{
            {{-750, -1800, -2300}, {}},
            {{-1310, -1310}, {{1, 0}, {-1, 0}}},
            {{-1000}, {{0, 0}, {1, 0}, {-1, -90}}},
        });
    return sets;
}

} // namespace

std::unique_ptr<DDrDesc> TRcDescGLT9066::Make(MvIface iface, MvDevType devType)
{
    return std::make_unique<TRcDescGLT9066>(iface, devType);
}

void TRcDescGLT9066::BuildNewBoard(WhichBoard which, int32_t combination, int32_t nbrDevices)
{
    if (which == 0 || which == 1) {
        BuildNewSupport(1);
        BuildNewTrigger(5, 1);
        SetNamed("fpgaLnk", 3);
        SetNamed("nbrDevs", nbrDevices, 0);
        SetNamed("nbrDevs", 1, 1);
        SetNamed("devType0", 14);
        SetNamed("devRegs0", 1);
        SetNamed("devType1", 13);
        SetNamed("devRegs1", 1);
        SetNamed("devProg", 1, 0);
        SetNamed("devProg", 1, 1);
        SetNamed("streamDPU", 0);
        SetNamed("flash", 1);
        SetNamed("TemperConf", 5);
        SetNamed("luv361", 0);
        SetNamed("calSignInFE", 1);
        SetNamed("calToUse", 6);
        if (which == 0) {
            SetNamed("addEEPROM", 2);
            SetNamed("calType", 5);
            SetNamed("mode", 1, 10);
        } else {
            SetNamed("addEEPROM", 0);
            SetNamed("noSMAR", 1);
            SetNamed("calType", 6);
            SetNamed("mode", 1, 10);
            SetNamed("mode", 1, 0);
            SetNamed("mode", 1, 11);
        }
        SetNamed("board", 1);
    }
    SetNamed("chIleave", combination);
}

void TRcDescGLT9066::BuildNewDelayConstants(WhichDelayConstants which)
{
    TRcDescDelaySet::Apply(*this, Glt9066DelaySets(), which);
}

void TRcDescGLT9066::BuildNewGenerator(WhichGenerator)
{
    SetNamed("dmxType", 1);
}

void TRcDescGLT9066::BuildNewRepeater(WhichDigitizer digitizer, WhichGenerator generator)
{
    BuildNewDigitizer(digitizer, 1);
    BuildNewGenerator(generator);
}

void TRcDescGLT9066::BuildFRT1066Rates()
{
    BuildNewBoard(1, 17, 1);
    BuildNewDelayConstants(1);
    BuildNewTimebase(10, 103, 0);
    SetNamed("nbrAdcSR", 1);
    for (const int32_t index : {0, 1, 2, 3}) {
        SetNamed("adcSR", index == 0 ? 103 : 0, index);
    }
    SetNamed("2xSR", 105, 0);
    SetNamed("4xSR", 107, 0);
    SetNamed("4xSR", 0, 1);
    SetNamed("tbType", 12);
    SetNamed("extClk", 2);
}

void TRcDescGLT9066::BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                        const DDrModel& model, const uint8_t* data, const uint16_t* words)
{
    TRcDesc::BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    switch (static_cast<uint32_t>(model.modelId)) {
    case Glt9066RowFRT3066:
        BuildNewBoard(0, 0, 1);
        SetNamed("mode", 1, 8);
        SetNamed("mode", 1, 9);
        BuildNewDelayConstants(1);
        BuildNewFrontend(8, 2);
        BuildNewDigitizer(1, 1);
        SetNamed("digType", 8);
        BuildNewTimebase(10, 107, 1);
        SetNamed("calToUse", 6);
        SetNamed("trcVersn", 11);
        break;
    case Glt9066RowFRT1066:
        BuildFRT1066Rates();
        BuildNewFrontend(9, 4);
        BuildNewDigitizer(9, 1);
        SetNamed("addEEPROM", 5);
        BuildNewSupportedSince(4, 14, 0);
        SetNamed("trcVersn", 7);
        break;
    case Glt9066RowFRT9566:
        BuildFRT1066Rates();
        SetNamed("chIleave", 0);
        BuildNewFrontend(10, 8);
        BuildNewDigitizer(9, 1);
        SetNamed("mode", 0, 0);
        SetNamed("memory", 2048);
        SetNamed("maxSegs", 1);
        SetNamed("maxEXTm", 250);
        SetNamed("maxExte", 6);
        SetNamed("addEEPROM", 6);
        SetNamed("nbrBits", 14);
        BuildNewSupportedSince(4, 16, 0);
        SetNamed("trcVersn", 10);
        break;
    case Glt9066RowQNT8677:
        BuildNewBoard(0, 16, 1);
        SetNamed("addEEPROM", 0);
        SetNamed("streamDPU", 1);
        BuildNewFrontend(14, 1);
        BuildNewDigitizer(8, 2);
        BuildNewTimebase(9, 103, 1);
        SetNamed("nbrAdcSR", 2);
        for (const int32_t index : {0, 1, 2, 3}) {
            SetNamed("adcSR", index == 0 ? 103 : index == 1 ? 101 : 0, index);
        }
        BuildNewDelayConstants(2);
        SetNamed("trcVersn", 8);
        break;
    case Glt9066RowQNT9066:
        BuildNewBoard(0, 0, 1);
        SetNamed("streamDPU", 1);
        SetNamed("addEEPROM", 0);
        BuildNewGenerator(0);
        SetNamed("feType", 13);
        SetNamed("calSignInFE", 0);
        SetNamed("tbType", 7);
        BuildNewDelayConstants(0);
        BuildNewTrigger(0, 1);
        SetNamed("dmxType", 3);
        SetNamed("calType", 6);
        SetNamed("calToUse", 0);
        SetNamed("postTrig", 31);
        SetNamed("trcVersn", 3);
        break;
    case Glt9066RowZNT8966:
        BuildNewBoard(0, 0, 1);
        SetNamed("streamDPU", 1);
        BuildNewFrontend(13, 2);
        SetNamed("trcVersn", 4);
        BuildNewGenerator(0);
        SetNamed("calSignInFE", 0);
        SetNamed("tbType", 7);
        BuildNewTrigger(0, 1);
        BuildNewDelayConstants(0);
        SetNamed("calType", 6);
        SetNamed("calToUse", 0);
        SetNamed("postTrig", 31);
        break;
    case Glt9066RowXNT9966:
        BuildNewBoard(0, 0, 1);
        SetNamed("streamDPU", 1);
        SetNamed("mode", 1, 8);
        SetNamed("mode", 1, 9);
        BuildNewFrontend(13, 1);
        BuildNewFrontend(8, 1);
        BuildNewRepeater(1, 0);
        SetNamed("digType", 8);
        BuildNewTimebase(10, 105, 0);
        SetNamed("nbrAdcSR", 1);
        SetNamed("adcSR", 105, 0);
        SetNamed("adcSR", 0, 1);
        BuildNewDelayConstants(1);
        SetNamed("postTrig", 31);
        SetNamed("memory", 262144);
        SetNamed("trcVersn", 10);
        break;
    default:
        break;
    }
}
