#include "TRcDescKX826.h"
#include "UTlKeptTable.h"

#include "DDrModel.h"
#include "TRcDescDelaySet.h"

namespace {

enum Kx826Row : uint32_t
{
    Kx826RowUnknown = 0,
    Kx826RowKV360 = 1,
    Kx826RowKV364 = 2,
    Kx826RowKV336 = 3,
    Kx826RowKV333 = 4,
    Kx826RowKX336 = 5,
    Kx826RowPXI7236 = 6,
    Kx826RowKV836 = 7,
    Kx826RowKV833 = 8,
    Kx826RowKV838 = 9,
    Kx826RowKX896 = 14,
    Kx826RowKX840 = 15,
    Kx826RowKX826 = 16,
    Kx826RowKOB762 = 30,
    Kx826RowKOB765 = 31,
    Kx826RowOB336 = 33,
    Kx826RowNF866 = 46,
    Kx826RowNF863 = 47,
};

// The external clock level range that names the external trigger input of
// the KX896.
constexpr int32_t Kx826ExtClockLevelRange = 6000;

} // namespace

std::unique_ptr<DDrDesc> TRcDescKX826::Make(MvIface iface, MvDevType devType)
{
    return std::make_unique<TRcDescKX826>(iface, devType);
}

void TRcDescKX826::BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                      const DDrModel& model, const uint8_t* data, const uint16_t* words)
{
    TRcDesc::BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    const uint32_t row = model.modelId;
    switch (row) {
    case Kx826RowUnknown:
    case Kx826RowKV360:
    case Kx826RowKV364:
    case Kx826RowKV336:
        BuildNewBoard(0, 0);
        BuildNewFrontend(row == Kx826RowKV364 ? 1 : 0, 1);
        BuildNewDigitizer(0, 1);
        BuildNewTimebase(0, row == Kx826RowKV336 ? 105 : 103, 0);
        BuildNewDelayConstants(0);
        SetNamed("trcVersn", 2);
        break;
    case Kx826RowKV333:
        BuildNewBoard(0, 0);
        BuildNewFrontend(1, 1);
        BuildNewDigitizer(0, 1);
        BuildNewTimebase(1, 105, 0);
        BuildNewDelayConstants(1);
        SetNamed("trcVersn", 2);
        break;
    case Kx826RowKX336:
    case Kx826RowPXI7236:
        BuildNewFrontend(0, 1);
        BuildNewDigitizer(0, 1);
        BuildNewTimebase(0, row == Kx826RowKX336 ? 105 : 103, 1);
        BuildNewTrigger(0, 1);
        BuildNewSupport(0);
        BuildNewDelayConstants(0);
        SetNamed("trcVersn", row == Kx826RowKX336 ? 2 : 1);
        break;
    case Kx826RowKV836:
    case Kx826RowKV833:
    case Kx826RowKV838:
        BuildNewBoard(0, 0);
        BuildNewFrontend(row == Kx826RowKV836 ? 0 : 1, 1);
        BuildNewDigitizer(0, 2);
        BuildNewTimebase(1, 107, 0);
        BuildNewDelayConstants(1);
        SetNamed("trcVersn", 2);
        break;
    case Kx826RowKX896:
        BuildNewBoard(0, 0);
        BuildNewDelayConstants(2);
        SetNamed("extClkRn", Kx826ExtClockLevelRange);
        BuildNewFrontend(0, 2);
        BuildNewDigitizer(0, 2);
        BuildNewTimebase(1, 107, 1);
        SetNamed("trcVersn", 2);
        break;
    case Kx826RowKX840:
    case Kx826RowKX826:
        BuildNewBoard(0, 0);
        BuildNewFrontend(0, 4);
        BuildNewDigitizer(0, 1);
        BuildNewTimebase(1, row == Kx826RowKX840 ? 103 : 105, 1);
        BuildNewDelayConstants(3);
        SetNamed("trcVersn", 3);
        break;
    case Kx826RowKOB762:
    case Kx826RowKOB765:
        BuildNewFrontend(0, 1);
        BuildNewDigitizer(0, row == Kx826RowKOB762 ? 1 : 2);
        BuildNewTimebase(1, row == Kx826RowKOB762 ? 105 : 107, 1);
        BuildNewTrigger(1, 2);
        BuildNewSupport(1);
        SetNamed("kobRegs", 1);
        BuildNewDelayConstants(1);
        SetNamed("trcVersn", 2);
        break;
    case Kx826RowOB336:
        BuildNewFrontend(0, 1);
        BuildNewDigitizer(0, 1);
        BuildNewTimebase(0, 105, 1);
        SetNamed("extVCO", 1);
        BuildNewTrigger(0, 1);
        BuildNewSupport(0);
        BuildNewDelayConstants(0);
        SetNamed("trcVersn", 2);
        break;
    case Kx826RowNF866:
    case Kx826RowNF863:
        BuildNewFrontend(0, 1);
        BuildNewDigitizer(0, 1);
        BuildNewTimebase(1, 105, 0);
        SetNamed("feedFPGA", 1);
        if (row == Kx826RowNF863) {
            SetNamed("useGray", 1);
        }
        BuildNewTrigger(0, 1);
        BuildNewSupport(1);
        BuildNewDelayConstants(row == Kx826RowNF866 ? 0 : 1);
        SetNamed("trcVersn", 2);
        break;
    default:
        break;
    }
}

void TRcDescKX826::BuildNewBoard(int32_t which, int32_t combination)
{
    if (which == 0) {
        BuildNewTrigger(0, 1);
        BuildNewSupport(0);
        SetNamed("luv361", 0);
        SetNamed("board", 0);
    }
    SetNamed("chIleave", combination);
}

void TRcDescKX826::BuildNewDelayConstants(int32_t which)
{
    // Never destroyed by exit (an unload deletes it): an open while the program ends reads it in another
    // thread after exit has run the destructors of statics.
    static const std::vector<TRcDescDelaySet>& sets =
        UTlKeptTable::Make<std::vector<TRcDescDelaySet>>(std::initializer_list<TRcDescDelaySet>{
            {{-750, -1800, -2300}, {}},
            {{-1470, -2610, -3200}, {}},
            {{-1290, -2430, -3020}, {}},
            {{-1170, -2320, -2910}, {{-1, -380}}},
        });
    TRcDescDelaySet::Apply(*this, sets, which);
}
