#include "TRcDescKX858.h"
#include "UTlKeptTable.h"

#include <vector>

#include "DDrModel.h"
#include "TRcDescDelaySet.h"

namespace {

enum Kx858Row : uint32_t
{
    Kx858RowKX388 = 48,
    Kx858RowKX388HF = 49,
    Kx858RowKX388HZ = 50,
    Kx858RowKX308 = 51,
    Kx858RowKX308HZ = 52,
    Kx858RowKX858 = 53,
    Kx858RowKX858HF = 54,
    Kx858RowKX858HZ = 55,
    Kx858RowKX808 = 56,
    Kx858RowKX808HF = 57,
    Kx858RowKX808HZ = 58,
    Kx858RowKX888 = 59,
    Kx858RowKX888HF = 60,
    Kx858RowKX888HZ = 61,
    Kx858RowKV3966 = 68,
    Kx858RowR3623E668 = 69,
    Kx858RowR3623E669 = 70,
    Kx858RowR3673ED85 = 71,
    Kx858RowR3623EHZ3 = 72,
    Kx858RowR3623EHZ8 = 73,
    Kx858RowR3623EHZ9 = 74,
    Kx858RowKV3066 = 75,
    Kx858RowUNQVK = 76,
};

// Every timebase of the family sits on the second sync bus.
constexpr int32_t Kx858Zkbus = 1;
// The front ends of the HF and HZ variants of a model come after the plain
// one's.
constexpr int32_t Kx858FrontEnds[] = {6, 7, 11};
constexpr int32_t Kx858FeKV3966 = 11;
constexpr int32_t Kx858FeKV3936 = 12;
constexpr int32_t Kx858FeTester = 16;
constexpr int32_t Kx858DigTypeKV3066 = 8;
constexpr int32_t Kx858TbTypeTester = 8;
constexpr int32_t Kx858CombinationTester = 16;

const std::vector<TRcDescDelaySet>& Kx858DelaySets()
{
    // Never destroyed by exit (an unload deletes it): an open while the program ends reads it in another
    // thread after exit has run the destructors of statics.
    static const std::vector<TRcDescDelaySet>& sets =
        UTlKeptTable::Make<std::vector<TRcDescDelaySet>>(std::initializer_list<TRcDescDelaySet>{
            {{600, 600, 600}, {{0, 20}, {1, 20}, {2, 0}, {3, 0}, {-1, -20}}},
            {{360, 360, 360}, {{0, -10}, {1, 0}, {2, 0}, {3, 0}, {-1, -40}}},
            {{-1000, 0, 0}, {{0, 0}, {1, 0}, {-1, -90}}},
            {{-1000, 0, 0}, {{0, 0}, {1, 0}, {-1, -90}}},
        });
    return sets;
}

} // namespace

std::unique_ptr<DDrDesc> TRcDescKX858::Make(MvIface iface, MvDevType devType)
{
    return std::make_unique<TRcDescKX858>(iface, devType);
}

void TRcDescKX858::BuildNewBoard(WhichBoard which, int32_t combination, int32_t)
{
    switch (which) {
    case 0:
        BuildNewTrigger(6, 2);
        BuildNewSupport(4);
        SetNamed("luv361", 1);
        SetNamed("calToUse", 1);
        SetNamed("calType", 5);
        SetNamed("addEEPROM", 1);
        SetNamed("board", 0);
        break;
    case 1:
        BuildNewTrigger(6, 2);
        BuildNewSupport(3);
        SetNamed("luv361", 1);
        SetNamed("calSignInFE", 0);
        SetNamed("calType", 5);
        SetNamed("addEEPROM", 1);
        SetNamed("board", 0);
        break;
    case 2:
        SetNamed("isNotRevA", 1);
        SetNamed("luv361", 0);
        SetNamed("noSMAR", 1);
        BuildNewTrigger(5, 1);
        BuildNewSupport(1);
        SetNamed("TemperConf", 6);
        SetNamed("calType", 5);
        SetNamed("FEAutoDetct", 1);
        SetNamed("calSignInFE", 1);
        SetNamed("board", 0);
        SetNamed("calToUse", 2);
        break;
    default:
        break;
    }
    SetNamed("chIleave", combination);
}

void TRcDescKX858::BuildNewDelayConstants(WhichDelayConstants which)
{
    TRcDescDelaySet::Apply(*this, Kx858DelaySets(), which);
}

void TRcDescKX858::BuildNewKV3966Frontend(const WhichKV3966Imp& impedance,
                                          const WhichKV3966BwLimit& bandwidth, int32_t channels)
{
    BuildNewFrontend(2, channels);
    SetNamed("dualChan", 1);
    if (impedance == 0) {
        SetNamed("feType", Kx858FeKV3966);
    } else if (impedance == 1) {
        SetNamed("feType", Kx858FeKV3936);
    }
    if (bandwidth == 1) {
        SetNamed("bwLimit", 3, 0);
        SetNamed("bwLimit", 4, 1);
        SetNamed("bwLimit", 0, 2);
        SetNamed("nbrBWL", 2);
        SetNamed("<700MHz", 1);
    } else if (bandwidth == 2) {
        SetNamed("bwLimit", 4, 0);
        SetNamed("bwLimit", 0, 1);
        SetNamed("bwLimit", 0, 2);
        SetNamed("nbrBWL", 1);
        SetNamed("<200MHz", 1);
    }
}

void TRcDescKX858::BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                      const DDrModel& model, const uint8_t* data, const uint16_t* words)
{
    TRcDesc::BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    const uint32_t row = model.modelId;
    switch (row) {
    case Kx858RowKX388:
    case Kx858RowKX388HF:
    case Kx858RowKX388HZ:
        BuildNewBoard(1, 5, 0);
        BuildNewFrontend(Kx858FrontEnds[row - Kx858RowKX388], 1);
        BuildNewDigitizer(1, 2);
        BuildNewTimebase(7, 109, Kx858Zkbus);
        BuildNewDelayConstants(1);
        SetNamed("1xSR", 109, 0);
        SetNamed("calToUse", 1);
        if (row == Kx858RowKX388HZ) {
            SetNamed("trcVersn", 9);
            BuildNewSupportedSince(4, 13, 0);
        } else {
            SetNamed("trcVersn", 8);
        }
        break;
    case Kx858RowKX308:
    case Kx858RowKX308HZ:
        BuildNewBoard(1, 6, 0);
        BuildNewFrontend(6, 2);
        BuildNewDigitizer(1, 1);
        BuildNewTimebase(7, 107, Kx858Zkbus);
        BuildNewDelayConstants(1);
        SetNamed("feType", row == Kx858RowKX308HZ ? 9 : 8);
        SetNamed("calToUse", row == Kx858RowKX308HZ ? 4 : 1);
        SetNamed("dualChan", 1);
        if (row == Kx858RowKX308HZ) {
            SetNamed("trcVersn", 10);
            BuildNewSupportedSince(4, 13, 0);
        } else {
            SetNamed("trcVersn", 8);
        }
        break;
    case Kx858RowKX858:
    case Kx858RowKX858HF:
    case Kx858RowKX858HZ:
        BuildNewBoard(0, 2, 0);
        BuildNewFrontend(Kx858FrontEnds[row - Kx858RowKX858], 4);
        BuildNewDigitizer(1, 1);
        BuildNewTimebase(7, 107, Kx858Zkbus);
        BuildNewDelayConstants(0);
        SetNamed("trcVersn", 10);
        break;
    case Kx858RowKX808:
    case Kx858RowKX808HF:
    case Kx858RowKX808HZ:
        BuildNewBoard(0, 4, 0);
        BuildNewFrontend(Kx858FrontEnds[row - Kx858RowKX808], 2);
        BuildNewDigitizer(1, 2);
        BuildNewTimebase(7, 109, Kx858Zkbus);
        BuildNewDelayConstants(0);
        SetNamed("commSR", 109, 0);
        SetNamed("2xSR", 111, 0);
        SetNamed("trcVersn", 7);
        break;
    case Kx858RowKX888:
    case Kx858RowKX888HF:
    case Kx858RowKX888HZ:
        BuildNewBoard(0, 3, 0);
        BuildNewFrontend(Kx858FrontEnds[row - Kx858RowKX888], 1);
        BuildNewDigitizer(1, 4);
        BuildNewTimebase(7, 109, Kx858Zkbus);
        BuildNewDelayConstants(0);
        SetNamed("commSR", 109, 0);
        SetNamed("commSR", 111, 1);
        SetNamed("trcVersn", 7);
        break;
    case Kx858RowKV3966:
    case Kx858RowR3623E668:
    case Kx858RowR3623E669:
    case Kx858RowR3673ED85:
    case Kx858RowR3623EHZ3:
    case Kx858RowR3623EHZ8:
    case Kx858RowR3623EHZ9:
        BuildKV3966Row(row);
        break;
    case Kx858RowKV3066:
        BuildNewBoard(2, 0, 0);
        SetNamed("addEEPROM", 1);
        BuildNewFrontend(8, 1);
        BuildNewDigitizer(1, 1);
        SetNamed("digType", Kx858DigTypeKV3066);
        BuildNewTimebase(7, 107, Kx858Zkbus);
        BuildNewDelayConstants(2);
        SetNamed("nbrAdcSR", 2);
        SetNamed("adcSR", 107, 0);
        SetNamed("adcSR", 105, 1);
        SetNamed("calToUse", 6);
        SetNamed("trcVersn", 8);
        BuildNewSupportedSince(4, 17, 0);
        break;
    case Kx858RowUNQVK:
        BuildNewFrontend(2, 1);
        BuildNewTrigger(5, 1);
        BuildNewDelayConstants(2);
        BuildNewTimebase(7, 105, Kx858Zkbus);
        SetNamed("tbType", Kx858TbTypeTester);
        BuildNewSupport(1);
        BuildNewDigitizer(8, 1);
        SetNamed("digType", Kx858DigTypeKV3066);
        SetNamed("chIleave", Kx858CombinationTester);
        SetNamed("feType", Kx858FeTester);
        SetNamed("calType", 5);
        SetNamed("calToUse", 6);
        SetNamed("luv361", 0);
        SetNamed("FEAutoDetct", 1);
        SetNamed("calSignInFE", 0);
        SetNamed("trcVersn", 1);
        break;
    default:
        break;
    }
}

void TRcDescKX858::BuildKV3966Row(uint32_t row)
{
    struct Kv3966Row
    {
        WhichKV3966Imp impedance;
        WhichKV3966BwLimit bandwidth;
        MvSampRate maxRate;
        WhichDelayConstants delays;
        int32_t calToUse;
        int32_t version;
    };
    // A calibration set of 0 keeps the board's.
    static constexpr Kv3966Row Rows[] = {
        {0, 0, 105, 2, 0, 9}, {0, 1, 105, 2, 0, 10}, {0, 2, 103, 2, 9, 3}, {0, 1, 105, 2, 0, 10},
        {1, 0, 105, 3, 7, 5}, {1, 1, 105, 3, 7, 5},  {1, 2, 103, 3, 8, 5},
    };
    const Kv3966Row& kv = Rows[row - Kx858RowKV3966];
    BuildNewBoard(2, 11, 0);
    // This model sets its calibration values before the front end.
    if (row == Kx858RowR3623E669) {
        SetNamed("calToUse", kv.calToUse);
    }
    BuildNewKV3966Frontend(kv.impedance, kv.bandwidth, 2);
    BuildNewDigitizer(5, 1);
    BuildNewTimebase(8, kv.maxRate, Kx858Zkbus);
    BuildNewDelayConstants(kv.delays);
    if (row == Kx858RowR3673ED85) {
        SetNamed("bwLimit", 1, 1);
    }
    if (row != Kx858RowR3623E669 && kv.calToUse != 0) {
        SetNamed("calToUse", kv.calToUse);
    }
    SetNamed("trcVersn", kv.version);
    BuildNewSupportedSince(4, 17, 0);
}
