#include "TRcDescKX996.h"
#include "UTlKeptTable.h"

#include "DDrModel.h"
#include "TRcDescDelaySet.h"

namespace {

enum Kx996Row : uint32_t
{
    Kx996RowKX914 = 62,
    Kx996RowKX915 = 63,
    Kx996RowKX996 = 64,
    Kx996RowKV164 = 65,
    Kx996RowKV165 = 66,
    Kx996RowKV136 = 67,
};

} // namespace

std::unique_ptr<DDrDesc> TRcDescKX996::Make(MvIface iface, MvDevType devType)
{
    return std::make_unique<TRcDescKX996>(iface, devType);
}

void TRcDescKX996::BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                      const DDrModel& model, const uint8_t* data, const uint16_t* words)
{
    TRcDesc::BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    // The timebase of the single-converter models: without bandwidth limits
    // and calibrated by their own values on the first ones of a pair.
    auto timebase = [this](bool withoutLimits, WhichZkbus bus) {
        if (withoutLimits) {
            SetNamed("calToUse", 4);
            SetNamed("bwLimit", 0, 0);
            SetNamed("nbrBWL", 0);
            BuildNewTimebase(4, 0, bus);
            SetNamed("trcVersn", 10);
        } else {
            BuildNewTimebase(5, 0, bus);
            SetNamed("trcVersn", 9);
        }
    };
    const uint32_t row = model.modelId;
    switch (row) {
    case Kx996RowKX914:
    case Kx996RowKX915:
        BuildNewBoard(0, 8, 2);
        BuildNewFrontend(5, 2);
        SetNamed("coupl", 8);
        BuildNewDigitizer(6, 1);
        BuildNewDelayConstants(0);
        timebase(row == Kx996RowKX914, 1);
        break;
    case Kx996RowKX996:
        BuildNewBoard(0, 7, 2);
        BuildNewFrontend(5, 2);
        BuildNewDigitizer(2, 2);
        BuildNewTimebase(3, 0, 1);
        BuildNewDelayConstants(0);
        SetNamed("trcVersn", 10);
        break;
    case Kx996RowKV164:
    case Kx996RowKV165:
        BuildNewBoard(0, 8, 1);
        BuildNewDelayConstants(0);
        BuildNewFrontend(5, 1);
        SetNamed("coupl", 8);
        BuildNewDigitizer(6, 1);
        timebase(row == Kx996RowKV164, 0);
        break;
    case Kx996RowKV136:
        BuildNewBoard(0, 7, 1);
        BuildNewFrontend(5, 1);
        BuildNewDigitizer(2, 2);
        BuildNewTimebase(3, 0, 0);
        BuildNewDelayConstants(0);
        SetNamed("trcVersn", 9);
        break;
    default:
        break;
    }
}

void TRcDescKX996::BuildNewBoard(int32_t which, int32_t combination, int32_t count)
{
    if (which == 0) {
        BuildNewSupport(1);
        BuildNewTrigger(2, 1);
        SetNamed("nbrDevs", count, 0);
        SetNamed("devType0", 2);
        SetNamed("devRegs0", 0);
        SetNamed("devProg", 1, 0);
        SetNamed("isNotRevA", 1);
        SetNamed("lowFrqIl", 0);
        SetNamed("luv361", 0);
        SetNamed("board", 0);
    }
    SetNamed("chIleave", combination);
}

void TRcDescKX996::BuildNewDelayConstants(int32_t which)
{
    // Never destroyed by exit (an unload deletes it): an open while the program ends reads it in another
    // thread after exit has run the destructors of statics.
    static const std::vector<TRcDescDelaySet>& sets = UTlKeptTable::Make<std::vector<TRcDescDelaySet>>(
        std::initializer_list<TRcDescDelaySet>{{{0, 0, 0}, {{-1, -400}}}});
    TRcDescDelaySet::Apply(*this, sets, which);
}
