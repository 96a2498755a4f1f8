#include "TRcDescKX823.h"
#include "UTlKeptTable.h"

#include "DDrModel.h"
#include "TRcDescDelaySet.h"

namespace {

enum Kx823Row : uint32_t
{
    Kx823RowPU3606 = 17,
    Kx823RowKX338 = 18,
    Kx823RowKX310 = 19,
    Kx823RowKX310HZ = 20,
    Kx823RowKX396 = 21,
    Kx823RowKX396HZ = 22,
    Kx823RowKX833 = 23,
    Kx823RowKX893 = 24,
    Kx823RowKX823 = 25,
    Kx823RowKX823A = 26,
    Kx823RowKX823AR = 27,
    Kx823RowKX893A = 28,
    Kx823RowKX833A = 29,
    Kx823RowKOB767 = 32,
    Kx823RowHZ836 = 42,
    Kx823RowHZ896 = 43,
    Kx823RowWZ836 = 44,
    Kx823RowWZ896 = 45,
};

// The trigger class bit of the hold-off trigger.
constexpr int32_t Kx823TrigClassHoldOff = 4;

} // namespace

std::unique_ptr<DDrDesc> TRcDescKX823::Make(MvIface iface, MvDevType devType)
{
    return std::make_unique<TRcDescKX823>(iface, devType);
}

void TRcDescKX823::BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                      const DDrModel& model, const uint8_t* data, const uint16_t* words)
{
    TRcDesc::BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    // Both rates of the doubled and quadrupled interleave of the KX823 boards.
    auto interleavedRates = [this] {
        SetNamed("2xSR", 107, 0);
        SetNamed("4xSR", 107, 0);
        SetNamed("4xSR", 109, 1);
    };
    const uint32_t row = model.modelId;
    switch (row) {
    case Kx823RowPU3606:
        BuildNewFrontend(12, 1);
        BuildNewDigitizer(3, 1);
        BuildNewTimebase(6, 105, 0);
        SetNamed("maxEXTm", 1);
        SetNamed("maxExte", 9);
        SetNamed("nbrAdcSR", 3);
        SetNamed("adcSR", 105, 0);
        SetNamed("adcSR", 103, 1);
        SetNamed("adcSR", 102, 2);
        SetNamed("adcSR", 0, 3);
        BuildNewTrigger(3, 1);
        BuildNewSupport(1);
        SetNamed("chIleave", 0);
        SetNamed("luv361", 0);
        SetNamed("TemperConf", 1);
        SetNamed("calType", 4);
        SetNamed("FEAutoDetct", 1);
        SetNamed("calSignInFE", 1);
        SetNamed("calToUse", 1);
        SetNamed("<700MHz", 0);
        SetNamed("nbrBWL", 3);
        SetNamed("bwLimit", 2, 0);
        SetNamed("bwLimit", 3, 1);
        SetNamed("bwLimit", 4, 2);
        SetNamed("bwLimit", 0, 3);
        SetNamed("2xSR", 105, 0);
        BuildNewDelayConstants(5);
        SetNamed("trcVersn", 2);
        break;
    case Kx823RowKX338:
        BuildNewBoard(1, 14, 0);
        BuildNewFrontend(12, 1);
        BuildNewDigitizer(3, 2);
        BuildNewTimebase(6, 107, 0);
        SetNamed("calToUse", 1);
        SetNamed("2xSR", 107, 0);
        BuildNewDelayConstants(4);
        SetNamed("trcVersn", 6);
        break;
    case Kx823RowKX310:
    case Kx823RowKX310HZ:
        BuildNewBoard(1, 11, 0);
        BuildNewFrontend(4, 2);
        SetNamed("<700MHz", 0);
        SetNamed("feType", row == Kx823RowKX310HZ ? 9 : 5);
        SetNamed("calToUse", row == Kx823RowKX310HZ ? 9 : 2);
        BuildNewDigitizer(4, 1);
        BuildNewTimebase(6, 103, 0);
        SetNamed("nbrAdcSR", 4);
        SetNamed("adcSR", 105, 0);
        SetNamed("adcSR", 104, 1);
        SetNamed("adcSR", 103, 2);
        SetNamed("adcSR", 102, 3);
        SetNamed("2xSR", 105, 0);
        BuildNewDelayConstants(3);
        SetNamed("trcVersn", 7);
        break;
    case Kx823RowKX396:
    case Kx823RowKX396HZ:
        BuildNewBoard(1, 12, 0);
        BuildNewFrontend(3, 2);
        if (row == Kx823RowKX396HZ) {
            SetNamed("feType", 9);
            SetNamed("calToUse", 8);
            BuildNewSupportedSince(4, 13, 0);
            SetNamed("trcVersn", 7);
        } else {
            SetNamed("feType", 5);
            SetNamed("calToUse", 1);
            SetNamed("trcVersn", 6);
        }
        BuildNewDigitizer(3, 1);
        BuildNewTimebase(6, 105, 0);
        BuildNewTrigger(3, 2);
        SetNamed("2xSR", 107, 0);
        BuildNewDelayConstants(4);
        break;
    case Kx823RowKX833:
        BuildNewBoard(0, 3, 0);
        BuildNewFrontend(2, 1);
        BuildNewDigitizer(0, 4);
        BuildNewTimebase(2, 107, 1);
        SetNamed("commSR", 109, 0);
        BuildNewTrigger(3, 2);
        BuildNewSupport(2);
        BuildNewDelayConstants(0);
        SetNamed("trcVersn", 5);
        break;
    case Kx823RowKX893:
        BuildNewBoard(0, 4, 0);
        BuildNewDelayConstants(1);
        BuildNewFrontend(2, 2);
        BuildNewDigitizer(0, 2);
        BuildNewTimebase(2, 107, 1);
        SetNamed("2xSR", 109, 0);
        SetNamed("trcVersn", 5);
        break;
    case Kx823RowKX823:
        BuildNewBoard(0, 2, 0);
        BuildNewFrontend(2, 4);
        BuildNewDigitizer(0, 1);
        BuildNewTimebase(2, 105, 1);
        BuildNewDelayConstants(2);
        interleavedRates();
        SetNamed("trcVersn", 5);
        break;
    case Kx823RowKX823A:
    case Kx823RowKX823AR:
        BuildNewBoard(0, row == Kx823RowKX823A ? 2 : 1, 0);
        SetNamed("calType", 4);
        BuildNewDelayConstants(2);
        BuildNewFrontend(12, row == Kx823RowKX823A ? 4 : 2);
        BuildNewDigitizer(0, 1);
        BuildNewTimebase(2, 105, 1);
        interleavedRates();
        SetNamed("trcVersn", 2);
        break;
    case Kx823RowKX893A:
        BuildNewBoard(0, 4, 0);
        SetNamed("calType", 4);
        BuildNewDelayConstants(1);
        BuildNewFrontend(12, 2);
        BuildNewDigitizer(0, 2);
        BuildNewTimebase(2, 107, 1);
        SetNamed("2xSR", 109, 0);
        SetNamed("trcVersn", 1);
        break;
    case Kx823RowKX833A:
        BuildNewBoard(0, 3, 0);
        SetNamed("calType", 4);
        BuildNewDelayConstants(0);
        BuildNewFrontend(12, 1);
        BuildNewDigitizer(0, 4);
        BuildNewTimebase(2, 107, 1);
        SetNamed("commSR", 109, 0);
        SetNamed("trcVersn", 1);
        break;
    case Kx823RowKOB767:
        BuildNewFrontend(2, 1);
        BuildNewDigitizer(0, 4);
        BuildNewTimebase(2, 107, 0);
        SetNamed("chIleave", 3);
        SetNamed("commSR", 109, 0);
        BuildNewTrigger(3, 2);
        AddNamedBits("trClass", Kx823TrigClassHoldOff);
        SetNamed("trHldOff", 1);
        BuildNewSupport(1);
        SetNamed("kobRegs", 1);
        BuildNewDelayConstants(2);
        SetNamed("luv361", 1);
        SetNamed("trcVersn", 2);
        break;
    case Kx823RowHZ836:
    case Kx823RowWZ836:
    case Kx823RowHZ896:
    case Kx823RowWZ896: {
        const bool dual = row == Kx823RowHZ896 || row == Kx823RowWZ896;
        BuildNewFrontend(2, dual ? 2 : 1);
        BuildNewDigitizer(7, 1);
        BuildNewTimebase(2, 105, 1);
        if (dual) {
            SetNamed("2xSR", 107, 0);
        }
        BuildNewTrigger(3, 2);
        BuildNewBoard(2, dual ? 10 : 9, 1);
        SetNamed("fpgaLnk", row == Kx823RowWZ836 || row == Kx823RowWZ896 ? 1 : 4);
        BuildNewDelayConstants(dual ? 7 : 6);
        SetNamed("calToUse", 7);
        SetNamed("trcVersn", 5);
        break;
    }
    default:
        break;
    }
}

void TRcDescKX823::BuildNewBoard(int32_t which, int32_t combination, int32_t count)
{
    switch (which) {
    case 0:
        BuildNewTrigger(3, 2);
        BuildNewSupport(2);
        SetNamed("luv361", 1);
        SetNamed("board", 0);
        break;
    case 1:
        BuildNewSupport(2);
        BuildNewTrigger(3, 2);
        SetNamed("luv361", 0);
        SetNamed("TemperConf", 1);
        SetNamed("calType", 4);
        SetNamed("FEAutoDetct", 1);
        SetNamed("calSignInFE", 1);
        SetNamed("board", 0);
        break;
    case 2:
        BuildNewSupport(2);
        SetNamed("nbrDevs", count, 0);
        SetNamed("devType0", 12);
        SetNamed("devRegs0", 1);
        SetNamed("devProg", 1, 0);
        SetNamed("stOnTrig", 0);
        SetNamed("FEAutoDetct", 1);
        SetNamed("feType", 6);
        SetNamed("calType", 4);
        SetNamed("streamDPU", 1);
        SetNamed("luv361", 1);
        SetNamed("board", 0);
        break;
    default:
        break;
    }
    SetNamed("chIleave", combination);
}

void TRcDescKX823::BuildNewDelayConstants(int32_t which)
{
    // Never destroyed by exit (an unload deletes it): an open while the program ends reads it in another
    // thread after exit has run the destructors of statics.
    static const std::vector<TRcDescDelaySet>& sets =
        UTlKeptTable::Make<std::vector<TRcDescDelaySet>>(std::initializer_list<TRcDescDelaySet>{
            {{-1610, -2660, -3190}, {{0, 345}}},
            {{-1610, -2660, -3190}, {{0, 185}, {1, 370}}},
            {{-1610, -2660, -3190}, {{0, 105}, {1, 210}, {2, 315}, {3, 420}}},
            {{-300}, {{0, -40}, {1, 0}, {-1, -150}}},
            {{-300}, {{0, -40}, {1, 0}, {-1, -150}}},
            {{-440}, {{0, 0}, {1, 0}, {-1, -115}}},
            {{-1410, -2450, -2970}, {{0, -100}, {-1, -246}}},
            {{-1420, -2460, -2980}, {{0, -120}, {1, 0}, {-1, -246}}},
        });
    TRcDescDelaySet::Apply(*this, sets, which);
}
