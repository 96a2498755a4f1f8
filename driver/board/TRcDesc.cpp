#include "TRcDesc.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <utility>

#include "MvModelOption.h"
#include "TRcTOR866.h"
#include "UTlCrt.h"
#include "UTlFunc.h"

namespace {

constexpr DDrDescVarA::Type RcDescMoves = DDrDescVarA::ShiftByLongLoad;
constexpr DDrDescVarA::Type RcDescFixed = DDrDescVarA::NoDevType2Or3;

std::atomic<TRcDesc::FreqScalesHook> RcDescFreqScalesHook{nullptr};

// The board types of the sync-bus-1 digitizers, whose internal-clock scales
// come from their family.
constexpr DDrDesc::BoardType RcBoardTypeKX996 = static_cast<DDrDesc::BoardType>(-4);
constexpr DDrDesc::BoardType RcBoardTypeKX996NotRevA = static_cast<DDrDesc::BoardType>(-3);
constexpr int32_t RcBoardTypeGenerator = -9;
constexpr int32_t RcBoardTypeMezzanine = 1;

// Full-scale and offset-range codes the channel setups' tables hold.
constexpr MvFixedFS RcLastFullScale = 41;
constexpr MvOffRange RcLastOffsetRange = 45;

constexpr uint64_t RcGigaSamples = uint64_t{1} << 30;
// A stored depth up to this counts binary giga-samples.
constexpr int64_t RcLargestGigaCount = 1024;
// The count 2 stands for the largest sample count, not for 2^31.
constexpr uint64_t RcTwoGigaCode = 2;
constexpr uint64_t RcTwoGigaSamples = 0x7FFFFFFF;

// Read-type masks by acquisition mode (rows) and read mode (columns): bit n
// allows read type n.
constexpr int32_t RcNbrAcqModes = 12;
constexpr int32_t RcNbrReadModes = 12;
constexpr uint8_t RcReadTypeMasks[RcNbrAcqModes][RcNbrReadModes] = {
    {11, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3},  // Digitizer
    {},                                      // Repeat
    {0, 0, 12, 0, 0, 10, 10, 0, 0, 0, 0, 0}, // Averager
    {1, 0, 0, 1, 8, 0, 0, 1, 0, 0, 0, 0},    // PingPong
    {},                                      // SimpleTDC
    {0, 0, 0, 4, 4, 0, 0, 1, 0, 6, 1, 0},    // PeakTDC
    {},                                      // FreqCounter
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},    // SSR
    {10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},  // FpgaDDr2
    {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // FpgaInternal
    {},                                      // MezzIOClocks
    {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // QW1066
};

// The external-clock decimation steps: ratio, binary and decimal exponents.
struct RcExtCkStep
{
    double ratio;
    int32_t binExponent;
    int32_t decExponent;
};
constexpr RcExtCkStep RcExtCkSteps[] = {
    {1.25e-7, 3, 6}, {2.5e-7, 2, 6}, {5e-7, 1, 6}, {1.25e-6, 3, 5}, {2.5e-6, 2, 5}, {5e-6, 1, 5},
    {1.25e-5, 3, 4}, {2.5e-5, 2, 4}, {5e-5, 1, 4}, {1.25e-4, 3, 3}, {2.5e-4, 2, 3}, {5e-4, 1, 3},
    {1.25e-3, 3, 2}, {2.5e-3, 2, 2}, {5e-3, 1, 2}, {0.0125, 3, 1},  {0.025, 2, 1},  {0.05, 1, 1},
    {0.125, 3, 0},   {0.25, 2, 0},   {0.5, 1, 0},  {1.0, 0, 0},
};
// The first steps, which some combinations cannot use with interleave.
constexpr std::size_t RcExtCkFineSteps = 17;

bool RcCombinationWithoutFineExtCk(int32_t combination)
{
    return combination == 11 || combination == 12 || combination == 14;
}

// The 1-2-5 steps of the full-scale codes.
bool RcIsFullScaleStep(MvFixedFS code)
{
    const int32_t remainder = code % 7;
    return remainder == 1 || remainder == 3 || remainder == 6;
}

// A signed byte of the image as the code it stands for.
int32_t RcSignedByte(int8_t value)
{
    const uint32_t bits = static_cast<uint8_t>(value);
    return static_cast<int32_t>(bits) - ((bits & 0x80u) != 0 ? 0x100 : 0);
}

double RcFrequency(int32_t mantissa, int32_t exponent)
{
    return UTlFunc::TimesPowerOfTen(mantissa, exponent);
}

} // namespace

TRcDesc::FreqScalesHook TRcDesc::SetFreqScalesHook(FreqScalesHook hook)
{
    return RcDescFreqScalesHook.exchange(hook);
}

TRcDesc::TRcDesc(MvIface iface, MvDevType devType)
    : DDrDescPCI(iface, devType), m_feType(Vars(), "feType", 8, 24, 0, RcDescMoves, iface, devType),
      m_nbrDigChan(Vars(), "nbrDigChan", 8, 24, 8, RcDescMoves, iface, devType),
      m_coupl(Vars(), "coupl", 8, 24, 16, RcDescMoves, iface, devType),
      m_calToUse(Vars(), "calToUse", 8, 24, 24, RcDescMoves, iface, devType),
      m_minFS50(Vars(), "minFS50", 8, 25, 0, RcDescMoves, iface, devType),
      m_maxFS50(Vars(), "maxFS50", 8, 25, 8, RcDescMoves, iface, devType),
      m_minFS1M(Vars(), "minFS1M", 8, 25, 16, RcDescMoves, iface, devType),
      m_maxFS1M(Vars(), "maxFS1M", 8, 25, 24, RcDescMoves, iface, devType),
      m_fsSeq(Vars(), "fsSeq", 8, 26, 0, RcDescMoves, iface, devType),
      m_extraFS(Vars(), "extraFS", 8, 26, 8, 3, RcDescMoves, false, iface, devType),
      m_offRange(Vars(), "offRange", 8, 27, 0, 16, RcDescMoves, false, iface, devType),
      m_nbrBWL(Vars(), "nbrBWL", 8, 31, 0, RcDescMoves, iface, devType),
      m_dualIn(Vars(), "dualIn", 1, 31, 8, RcDescMoves, iface, devType),
      m_dualChan(Vars(), "dualChan", 1, 31, 9, RcDescMoves, iface, devType),
      m_below700MHz(Vars(), "<700MHz", 1, 31, 10, RcDescMoves, iface, devType),
      m_single1_75VFS(Vars(), "1_75VFS", 1, 31, 11, RcDescMoves, iface, devType),
      m_feAutoDetct(Vars(), "FEAutoDetct", 1, 31, 12, RcDescMoves, iface, devType),
      m_calSignInFE(Vars(), "calSignInFE", 1, 31, 21, RcDescMoves, iface, devType),
      m_limit8Bits(Vars(), "8Bit", 1, 31, 22, RcDescMoves, iface, devType),
      m_calType(Vars(), "calType", 8, 31, 13, RcDescMoves, iface, devType),
      m_bwLimit(Vars(), "bwLimit", 8, 32, 0, 4, RcDescMoves, false, iface, devType),
      m_digType(Vars(), "digType", 8, 36, 0, RcDescMoves, iface, devType),
      m_dmxType(Vars(), "dmxType", 8, 36, 8, RcDescMoves, iface, devType),
      m_digDmxFact(Vars(), "digDmxFact", 8, 36, 16, RcDescMoves, iface, devType),
      m_nbrBits(Vars(), "nbrBits", 8, 36, 24, RcDescMoves, iface, devType),
      m_nADCsCh(Vars(), "nADCsCh", 8, 37, 0, RcDescMoves, iface, devType),
      m_memory(Vars(), "memory", 32, 38, 0, RcDescMoves, iface, devType),
      m_tbType(Vars(), "tbType", 8, 44, 0, RcDescMoves, iface, devType),
      m_chIleave(Vars(), "chIleave", 8, 44, 8, RcDescMoves, iface, devType),
      m_extClk(Vars(), "extClk", 8, 44, 24, RcDescMoves, iface, devType),
      m_maxSegs(Vars(), "maxSegs", 32, 45, 0, RcDescMoves, iface, devType),
      m_zkBus(Vars(), "zkBus", 1, 46, 0, RcDescMoves, iface, devType),
      m_extVCO(Vars(), "extVCO", 1, 46, 1, RcDescMoves, iface, devType),
      m_extTDC(Vars(), "extTDC", 1, 46, 2, RcDescMoves, iface, devType),
      m_feedFPGA(Vars(), "feedFPGA", 1, 46, 3, RcDescMoves, iface, devType),
      m_luv361(Vars(), "luv361", 1, 46, 4, RcDescMoves, iface, devType),
      m_tStSync(Vars(), "tStSync", 1, 46, 5, RcDescMoves, iface, devType),
      m_extClVCO(Vars(), "extClVCO", 1, 46, 6, RcDescMoves, iface, devType),
      m_stOnTrig(Vars(), "stOnTrig", 1, 46, 7, RcDescMoves, iface, devType),
      m_trigVeto(Vars(), "trigVeto", 1, 46, 8, RcDescMoves, iface, devType),
      m_trDiv10(Vars(), "trDiv10", 1, 46, 9, RcDescMoves, iface, devType),
      m_tr1kOhm(Vars(), "tr1kOhm", 1, 46, 10, RcDescMoves, iface, devType),
      m_useGray(Vars(), "useGray", 1, 46, 11, RcDescMoves, iface, devType),
      m_streamDPU(Vars(), "streamDPU", 1, 46, 12, RcDescMoves, iface, devType),
      m_noSMAR(Vars(), "noSMAR", 1, 46, 13, RcDescMoves, iface, devType),
      m_below200MHz(Vars(), "<200MHz", 1, 46, 14, RcDescMoves, iface, devType),
      m_pu3(Vars(), "PU3", 1, 46, 15, RcDescMoves, iface, devType),
      m_clkSeq(Vars(), "clkSeq", 8, 48, 0, RcDescMoves, iface, devType),
      m_minSRate(Vars(), "minSRate", 8, 48, 8, RcDescMoves, iface, devType),
      m_maxSRate(Vars(), "maxSRate", 8, 48, 16, RcDescMoves, iface, devType),
      m_commSR(Vars(), "commSR", 8, 48, 24, 5, RcDescMoves, false, iface, devType),
      m_mode1xSR(Vars(), "1xSR", 8, 50, 0, 4, RcDescMoves, false, iface, devType),
      m_mode2xSR(Vars(), "2xSR", 8, 51, 0, 4, RcDescMoves, false, iface, devType),
      m_mode4xSR(Vars(), "4xSR", 8, 52, 0, 4, RcDescMoves, false, iface, devType),
      m_postTrig(Vars(), "postTrig", 32, 53, 0, RcDescMoves, iface, devType),
      m_nbrAdcSR(Vars(), "nbrAdcSR", 8, 54, 0, RcDescMoves, iface, devType),
      m_adcSR(Vars(), "adcSR", 8, 54, 8, 4, RcDescMoves, false, iface, devType),
      m_maxVCOm(Vars(), "maxVCOm", 10, 56, 0, RcDescMoves, iface, devType),
      m_maxVCOe(Vars(), "maxVCOe", 6, 56, 10, RcDescMoves, iface, devType),
      m_resVCOm(Vars(), "resVCOm", 10, 56, 16, RcDescMoves, iface, devType),
      m_resVCOe(Vars(), "resVCOe", 6, 56, 26, RcDescMoves, iface, devType),
      m_maxFrqm(Vars(), "maxFrqm", 10, 57, 0, RcDescMoves, iface, devType),
      m_maxFrqe(Vars(), "maxFrqe", 6, 57, 10, RcDescMoves, iface, devType),
      m_minFrqm(Vars(), "minFrqm", 10, 57, 16, RcDescMoves, iface, devType),
      m_minFrqe(Vars(), "minFrqe", 6, 57, 26, RcDescMoves, iface, devType),
      m_stepRed(Vars(), "stepRed", 8, 58, 0, RcDescMoves, iface, devType),
      m_lowFrqIl(Vars(), "lowFrqIl", 1, 58, 8, RcDescMoves, iface, devType),
      m_isNotRevA(Vars(), "isNotRevA", 1, 58, 9, RcDescMoves, iface, devType),
      m_trType(Vars(), "trType", 8, 60, 0, RcDescMoves, iface, devType),
      m_nbrExtTr(Vars(), "nbrExtTr", 8, 60, 8, RcDescMoves, iface, devType),
      m_trCoupIn(Vars(), "trCoupIn", 16, 61, 0, RcDescMoves, iface, devType),
      m_trCoupEx(Vars(), "trCoupEx", 16, 61, 16, RcDescMoves, iface, devType),
      m_trSlpIn(Vars(), "trSlpIn", 8, 62, 0, RcDescMoves, iface, devType),
      m_trSlpEx(Vars(), "trSlpEx", 8, 62, 8, RcDescMoves, iface, devType),
      m_trClass(Vars(), "trClass", 16, 62, 16, RcDescMoves, iface, devType),
      m_trIntRng(Vars(), "trIntRng", 16, 63, 0, RcDescMoves, iface, devType),
      m_trExtRng(Vars(), "trExtRng", 16, 63, 16, RcDescMoves, iface, devType),
      m_extClkRn(Vars(), "extClkRn", 16, 64, 0, RcDescMoves, iface, devType),
      m_trHldOff(Vars(), "trHldOff", 8, 64, 16, RcDescMoves, iface, devType),
      m_extCpl(Vars(), "extCpl", 8, 65, 0, RcDescMoves, iface, devType),
      m_extMinFS(Vars(), "extMinFS", 8, 65, 8, RcDescMoves, iface, devType),
      m_extMaxFS(Vars(), "extMaxFS", 8, 65, 16, RcDescMoves, iface, devType),
      m_extFSSeq(Vars(), "extFSSeq", 8, 65, 24, RcDescMoves, iface, devType),
      m_maxEXTm(Vars(), "maxEXTm", 10, 66, 0, RcDescMoves, iface, devType),
      m_maxExte(Vars(), "maxExte", 6, 66, 10, RcDescMoves, iface, devType),
      m_suppType(Vars(), "suppType", 8, 72, 0, RcDescMoves, iface, devType),
      m_bBackup(Vars(), "bBackup", 1, 72, 8, RcDescMoves, iface, devType),
      m_kobRegs(Vars(), "kobRegs", 1, 72, 9, RcDescMoves, iface, devType),
      m_pxiRegs(Vars(), "pxiRegs", 1, 72, 10, RcDescMoves, iface, devType),
      m_avgVarnt(Vars(), "avgVarnt", 4, 72, 12, RcDescMoves, iface, devType),
      m_nbrDevs(Vars(), "nbrDevs", 4, 72, 16, 4, RcDescMoves, false, iface, devType),
      m_logDevType0(Vars(), "devType0", 4, 73, 0, RcDescMoves, iface, devType),
      m_logDevRegs0(Vars(), "devRegs0", 2, 73, 4, RcDescMoves, iface, devType),
      m_logDevType1(Vars(), "devType1", 4, 73, 6, RcDescMoves, iface, devType),
      m_logDevRegs1(Vars(), "devRegs1", 2, 73, 10, RcDescMoves, iface, devType),
      m_logDevType2(Vars(), "devType2", 4, 73, 12, RcDescMoves, iface, devType),
      m_logDevRegs2(Vars(), "devRegs2", 2, 73, 16, RcDescMoves, iface, devType),
      m_logDevType3(Vars(), "devType3", 4, 73, 18, RcDescMoves, iface, devType),
      m_logDevRegs3(Vars(), "devRegs3", 2, 73, 22, RcDescMoves, iface, devType),
      m_devProg(Vars(), "devProg", 2, 73, 24, 4, RcDescMoves, false, iface, devType),
      m_ctrlIO(Vars(), "ctrlIO", 32, 74, 0, RcDescMoves, iface, devType),
      m_avgMem(Vars(), "avgMem", 32, 75, 0, RcDescMoves, iface, devType),
      m_mode(Vars(), "mode", 1, 76, 0, 32, RcDescMoves, false, iface, devType),
      m_frqDet(Vars(), "FrqDet", 1, 77, 1, RcDescMoves, iface, devType),
      m_f1M(Vars(), "F1M", 1, 77, 0, RcDescMoves, iface, devType),
      m_vxiClk(Vars(), "VXIclk", 1, 77, 2, RcDescMoves, iface, devType),
      m_l25(Vars(), "L25", 1, 77, 3, RcDescMoves, iface, devType),
      m_fpgaLnk(Vars(), "fpgaLnk", 4, 77, 16, RcDescMoves, iface, devType),
      m_fpgaMem(Vars(), "fpgaMem", 4, 77, 20, RcDescMoves, iface, devType),
      m_frqCntr(Vars(), "FrqCntr", 8, 77, 24, RcDescMoves, iface, devType),
      m_temperConf(Vars(), "TemperConf", 8, 78, 0, RcDescMoves, iface, devType),
      m_addEEPROM(Vars(), "addEEPROM", 8, 78, 8, RcDescMoves, iface, devType),
      m_nbrGenChan(Vars(), "nbrGenChan", 8, 78, 16, RcDescMoves, iface, devType),
      m_flash(Vars(), "flash", 8, 78, 24, RcDescMoves, iface, devType),
      m_trcVersn(Vars(), "trcVersn", 16, 79, 0, RcDescMoves, iface, devType),
      m_calConst(Vars(), "calConst", 8, 79, 24, RcDescMoves, iface, devType),
      m_trDelAdj(Vars(), "trDelAdj", 16, 80, 0, 4, RcDescMoves, false, iface, devType),
      m_trChDel(Vars(), "trChDel", 16, 82, 0, 10, RcDescMoves, false, iface, devType),
      m_customBW(Vars(), "customBW", 8, 93, 0, RcDescFixed, iface, devType),
      m_board(Vars(), "board", 32, 94, 0, RcDescFixed, iface, devType)
{}

void TRcDesc::DecodeFromRaw(const int32_t* image)
{
    for (int32_t factor = 0; factor < NbrCombineFactors; ++factor) {
        m_intCkScales[static_cast<std::size_t>(factor)].clear();
        m_extCkScales[static_cast<std::size_t>(factor)].clear();
    }
    DDrDescPCI::DecodeFromRaw(image);
    BuildScaleLists();
}

void TRcDesc::BuildScaleLists()
{
    const BoardType boardType = GetBoardType();
    const FreqScalesHook hook = RcDescFreqScalesHook.load();
    const bool fineStepsUnusable = RcCombinationWithoutFineExtCk(m_chIleave.Get());
    for (int32_t factor = 0; factor < NbrCombineFactors; ++factor) {
        const auto slot = static_cast<std::size_t>(factor);
        if (hook != nullptr && (boardType == RcBoardTypeKX996 || boardType == RcBoardTypeKX996NotRevA)) {
            int32_t count = 0;
            const TRcFreqScale* const scales = hook(*this, factor, &count);
            if (scales != nullptr && count > 0) {
                m_intCkScales[slot].assign(scales, scales + count);
            }
        }
        for (std::size_t step = 0; step < std::size(RcExtCkSteps); ++step) {
            const RcExtCkStep& entry = RcExtCkSteps[step];
            const bool usable = factor == 0 || !fineStepsUnusable || step >= RcExtCkFineSteps;
            m_extCkScales[slot].push_back(TRcExtCkScale{entry.ratio, -1, -1, usable ? entry.binExponent : -1,
                                                        usable ? 0 : -1, usable ? entry.decExponent : -1, -1,
                                                        -100, usable, 0});
        }
    }
}

bool TRcDesc::IsTRcBad(bool narrow) const
{
    auto outOfRange = [narrow](int32_t value, int32_t validBelow, int32_t supportedBelow) {
        return value <= 0 || value >= (narrow ? supportedBelow : validBelow);
    };
    return outOfRange(m_feType.Get(), 25, 20) ||
           (m_nbrDigChan.Get() > 0 && outOfRange(m_digType.Get(), 16, 11)) ||
           outOfRange(m_suppType.Get(), 8, 3) || outOfRange(m_tbType.Get(), 19, 14) ||
           outOfRange(m_trType.Get(), 10, 5) || m_trcVersn.Get() > 40;
}

bool TRcDesc::IsValid() const
{
    return !IsTRcBad(false) && DDrDescPCI::IsValid();
}

bool TRcDesc::IsSupported() const
{
    return !IsTRcBad(true) && DDrDescPCI::IsSupported();
}

bool TRcDesc::IsSameVersion(const DDrDescA& other) const
{
    const auto* const desc = dynamic_cast<const TRcDesc*>(&other);
    return desc != nullptr && desc->m_trcVersn.Get() == m_trcVersn.Get();
}

DDrDesc::BoardType TRcDesc::GetBoardType() const
{
    if (m_dmxType.Get() == 0) {
        if (m_avgMem.Get() > 0) {
            return static_cast<BoardType>(-5);
        }
        if (m_digType.Get() == 3) {
            return m_isNotRevA.Get() ? RcBoardTypeKX996NotRevA : RcBoardTypeKX996;
        }
        return static_cast<BoardType>(-6);
    }
    const BoardType board = m_board.Get();
    if (board != 0) {
        return static_cast<uint32_t>(board) < 4 ? board : BoardTypeNone;
    }
    return static_cast<BoardType>(GetFPGALinks() == 3 ? 1 : -2);
}

std::string& TRcDesc::GetEepromInfos(std::string& text) const
{
    char line[256];
    if (UTlCrt::snprintf(
            line, sizeof line,
            "FeType  0x%02x NbrChannels  %2d   DgType 0x%02x     DxType 0x%02x  DxFactor 0x%02d\n",
            static_cast<unsigned>(m_feType.Get()), static_cast<int>(m_nbrDigChan.Get()),
            static_cast<unsigned>(m_digType.Get()), static_cast<unsigned>(m_dmxType.Get()),
            static_cast<int>(GetDigMuxFactor())) > 0) {
        text += line;
    }
    const std::string depth =
        std::to_string(GetMemDepthPerChanInSamples(AcqDigitizer, FlagNormal, false, false));
    if (UTlCrt::snprintf(line, sizeof line, "NbrBits %02d   NbrADCsPerCh %2d   NbrSamplesPerCh %s\n",
                         static_cast<int>(m_nbrBits.Get()), static_cast<int>(m_nADCsCh.Get()),
                         depth.c_str()) > 0) {
        text += line;
    }
    if (UTlCrt::snprintf(line, sizeof line, "TbType  0x%02x TrType 0x%02x       Eeprom 'D%02d'\n",
                         static_cast<unsigned>(m_tbType.Get()), static_cast<unsigned>(m_trType.Get()),
                         static_cast<int>(m_trcVersn.Get())) > 0) {
        text += line;
    }
    text += "TrigDelays: ";
    for (int32_t index = 0; index < GetMasterAdcRatesNbr(); ++index) {
        if (UTlCrt::snprintf(line, sizeof line, "%5.2f ns   ",
                             GetMasterAdcRateTrigDelayAdjustment(index) / 100.0) > 0) {
            text += line;
        }
    }
    return DDrDescPCI::GetEepromInfos(text);
}

std::string& TRcDesc::GetEepromVersion(std::string& text) const
{
    DDrDescPCI::GetEepromVersion(text);
    char version[16];
    if (UTlCrt::snprintf(version, sizeof version, "-D%02d", static_cast<int>(m_trcVersn.Get())) > 0) {
        text += version;
    }
    return text;
}

// Building blocks

void TRcDesc::SetFullScaleRanges(MvFixedFS min50, MvFixedFS max50, MvFixedFS min1M, MvFixedFS max1M)
{
    m_minFS50.Set(min50);
    m_maxFS50.Set(max50);
    m_minFS1M.Set(min1M);
    m_maxFS1M.Set(max1M);
    m_fsSeq.Set(1);
}

void TRcDesc::BuildNewFrontend(WhichFrontend which, int32_t count)
{
    BuildFrontendFrom(which, count);
}

// Returns false for a selector the table does not hold, which leaves the
// descriptor unchanged.
bool TRcDesc::BuildFrontendFrom(WhichFrontend which, int32_t count)
{
    auto setOffsets = [this](std::initializer_list<MvOffRange> offsets) {
        m_offRange.Clear();
        int32_t index = 0;
        for (const MvOffRange offset : offsets) {
            m_offRange.Set(index++, offset);
        }
    };
    auto setBandwidths = [this](int8_t number, std::initializer_list<MvBandWidthLimit> limits) {
        m_nbrBWL.Set(number);
        int32_t index = 0;
        for (const MvBandWidthLimit limit : limits) {
            m_bwLimit.Set(index++, limit);
        }
    };
    // The blocks that start from front end 2 set only their code and the
    // auto-detection.
    auto fromSecond = [this, count](DefaultFe feType) {
        BuildFrontendFrom(2, count);
        m_feType.Set(feType);
        m_feAutoDetct.Set(true);
    };
    switch (which) {
    case 0:
        m_feType.Set(1);
        m_coupl.Set(30);
        SetFullScaleRanges(13, 27, 13, 27);
        setOffsets({22, 22, 22, 22, 31, 31, 31});
        m_nbrDigChan.Set(static_cast<int8_t>(count));
        return true;
    case 1:
        BuildFrontendFrom(0, count);
        m_coupl.Set(8);
        m_minFS50.Set(13);
        m_maxFS50.Set(20);
        m_minFS1M.Set(0);
        m_maxFS1M.Set(0);
        for (int32_t index = 4; index <= 6; ++index) {
            m_offRange.Set(index, 0);
        }
        setBandwidths(1, {1});
        m_dualIn.Set(true);
        return true;
    case 2:
        m_feType.Set(2);
        m_coupl.Set(24);
        SetFullScaleRanges(13, 27, 0, 0);
        setOffsets({22, 22, 22, 22, 25, 25, 25});
        setBandwidths(3, {2, 3, 4});
        m_nbrDigChan.Set(static_cast<int8_t>(count));
        return true;
    case 3:
        BuildFrontendFrom(2, count);
        m_dualChan.Set(true);
        return true;
    case 4:
        BuildFrontendFrom(3, count);
        setBandwidths(2, {3, 4, 0, 0});
        m_below700MHz.Set(true);
        return true;
    case 5:
        m_feType.Set(3);
        m_coupl.Set(24);
        SetFullScaleRanges(18, 29, 0, 0);
        setOffsets({19, 19, 19, 22, 25, 28});
        setBandwidths(1, {5});
        m_nbrDigChan.Set(static_cast<int8_t>(count));
        m_calToUse.Set(3);
        m_extraFS.Set(0, 18);
        m_single1_75VFS.Set(true);
        return true;
    case 6:
        fromSecond(4);
        return true;
    case 7:
        fromSecond(7);
        return true;
    case 8:
        fromSecond(14);
        return true;
    case 9:
        fromSecond(17);
        m_maxFS50.Set(0);
        m_minFS50.Set(0);
        m_extraFS.Set(0, 25);
        return true;
    case 10:
        fromSecond(18);
        m_minFS50.Set(28);
        m_maxFS50.Set(28);
        return true;
    case 11:
        fromSecond(6);
        return true;
    case 12:
        fromSecond(6);
        m_coupl.Set(30);
        m_minFS1M.Set(13);
        m_maxFS1M.Set(34);
        for (int32_t index = 4; index <= 9; ++index) {
            m_offRange.Set(index, index <= 6 ? 31 : 40);
        }
        return true;
    case 13:
        m_feType.Set(13);
        m_nbrGenChan.Set(static_cast<int8_t>(count));
        m_feAutoDetct.Set(true);
        return true;
    case 14:
        m_feType.Set(15);
        m_coupl.Set(8);
        SetFullScaleRanges(20, 20, 0, 0);
        setOffsets({19});
        setBandwidths(0, {0, 0, 0, 0});
        m_nbrDigChan.Set(static_cast<int8_t>(count));
        m_calSignInFE.Set(false);
        m_feAutoDetct.Set(true);
        m_below700MHz.Set(false);
        m_calToUse.Set(5);
        return true;
    case 15:
        fromSecond(19);
        return true;
    default:
        return false;
    }
}

void TRcDesc::BuildNewDigitizer(WhichDigitizer which, int32_t adcs)
{
    struct Core
    {
        DigType digType;
        DemuxType dmxType;
        // 0: eight divided by the converters per channel.
        int32_t demuxFactor;
        int32_t nbrBits;
        // 0: the converters per channel times 131072 (or 262144).
        int32_t memory;
        int32_t memoryPerConverter;
    };
    static constexpr Core cores[] = {
        {1, 0, 16, 8, 0, 131072}, {2, 1, 16, 10, 0, 262144}, {3, 0, 0, 12, 65536, 0},
        {4, 0, 16, 8, 0, 131072}, {4, 0, 8, 8, 65536, 0},    {5, 1, 8, 8, 131072, 0},
        {3, 0, 0, 12, 32768, 0},  {6, 0, 16, 8, 0, 131072},  {7, 1, 8, 12, 0, 131072},
        {9, 1, 4, 12, 65536, 0},  {10, 2, 8, 8, 262144, 0},
    };
    if (which < 0 || which >= static_cast<int32_t>(std::size(cores))) {
        return;
    }
    const Core& core = cores[which];
    const auto converters = static_cast<int8_t>(adcs);
    if (core.demuxFactor == 0 && converters == 0) {
        return;
    }
    m_digType.Set(core.digType);
    m_dmxType.Set(core.dmxType);
    m_digDmxFact.Set(static_cast<int8_t>(core.demuxFactor != 0 ? core.demuxFactor : 8 / converters));
    m_nbrBits.Set(static_cast<int8_t>(core.nbrBits));
    m_nADCsCh.Set(converters);
    m_memory.Set(core.memory != 0 ? core.memory : converters * core.memoryPerConverter);
}

void TRcDesc::BuildNewTimebase(WhichTimebase which, MvSampRate maxRate, WhichZkbus bus)
{
    if (!BuildTimebaseFrom(which, maxRate)) {
        return;
    }
    if (bus == 0 || bus == 1) {
        m_zkBus.Set(bus == 1);
    }
}

bool TRcDesc::BuildTimebaseFrom(WhichTimebase which, MvSampRate maxRate)
{
    auto setExtClockMax = [this](int32_t mantissa, int32_t exponent) {
        m_maxEXTm.Set(mantissa);
        m_maxExte.Set(exponent);
    };
    auto setIntClock = [this](int32_t maxMantissa, int32_t maxExponent) {
        m_maxFrqm.Set(maxMantissa);
        m_maxFrqe.Set(maxExponent);
        m_minFrqm.Set(1);
        m_minFrqe.Set(2);
    };
    auto clearVco = [this] {
        m_maxVCOm.Set(0);
        m_maxVCOe.Set(0);
        m_resVCOm.Set(0);
        m_resVCOe.Set(0);
    };
    auto setAdcRates = [this](int8_t number, std::initializer_list<MvSampRate> rates) {
        m_nbrAdcSR.Set(number);
        int32_t index = 0;
        for (const MvSampRate rate : rates) {
            m_adcSR.Set(index++, rate);
        }
    };
    auto setSyncedClocks = [this] {
        m_tStSync.Set(true);
        m_extClVCO.Set(true);
        m_stOnTrig.Set(true);
    };
    switch (which) {
    case 0:
        m_tbType.Set(1);
        m_extClk.Set(23);
        m_maxSegs.Set(200);
        m_clkSeq.Set(3);
        m_minSRate.Set(56);
        m_maxSRate.Set(maxRate);
        m_postTrig.Set(200000000);
        setAdcRates(3, {105, 103, 102});
        m_stepRed.Set(0);
        setExtClockMax(500, 6);
        return true;
    case 1:
        BuildTimebaseFrom(0, maxRate);
        m_extVCO.Set(true);
        m_extTDC.Set(true);
        return true;
    case 2:
        BuildTimebaseFrom(1, maxRate);
        setSyncedClocks();
        setExtClockMax(2, 9);
        return true;
    case 3:
        m_tbType.Set(5);
        m_extClk.Set(23);
        m_maxSegs.Set(100);
        m_clkSeq.Set(4);
        m_postTrig.Set(100000000);
        m_nbrAdcSR.Set(0);
        m_extVCO.Set(true);
        m_extTDC.Set(true);
        m_tStSync.Set(true);
        m_extClVCO.Set(true);
        m_stepRed.Set(0);
        setIntClock(420, 6);
        m_maxVCOm.Set(200);
        m_maxVCOe.Set(6);
        m_resVCOm.Set(250);
        m_resVCOe.Set(3);
        setExtClockMax(420, 6);
        return true;
    case 4:
    case 5: {
        const bool slow = which == 4;
        BuildTimebaseFrom(3, 0);
        m_stepRed.Set(slow ? 3 : 2);
        m_maxFrqm.Set(slow ? 100 : 200);
        clearVco();
        setExtClockMax(slow ? 200 : 400, 6);
        return true;
    }
    case 6:
        BuildTimebaseFrom(1, maxRate);
        m_tbType.Set(4);
        setSyncedClocks();
        setExtClockMax(2, 9);
        return true;
    case 7:
    case 9:
        m_tbType.Set(which == 7 ? 6 : 9);
        m_extClk.Set(7);
        m_maxSegs.Set(TRcTOR866::MaxNbrIntSegments());
        m_clkSeq.Set(5);
        m_minSRate.Set(56);
        m_maxSRate.Set(maxRate);
        m_postTrig.Set(31);
        setAdcRates(2, {107, 105, 0, 0});
        m_mode2xSR.Set(0, 109);
        m_mode4xSR.Set(0, 109);
        m_mode4xSR.Set(1, 111);
        m_extVCO.Set(true);
        m_extTDC.Set(true);
        setSyncedClocks();
        m_stepRed.Set(0);
        setIntClock(8, 9);
        setExtClockMax(2, 9);
        return true;
    case 8:
        BuildTimebaseFrom(7, maxRate);
        m_tbType.Set(8);
        setAdcRates(2, {105, 103});
        m_mode2xSR.Set(0, maxRate == 103 ? 105 : 107);
        return true;
    case 10:
        BuildTimebaseFrom(7, maxRate);
        m_tbType.Set(10);
        return true;
    default:
        return false;
    }
}

void TRcDesc::BuildNewTrigger(WhichTrigger which, int32_t extTriggers)
{
    BuildTriggerFrom(which, extTriggers);
}

bool TRcDesc::BuildTriggerFrom(WhichTrigger which, int32_t extTriggers)
{
    auto addClasses = [this](int16_t bits) { m_trClass.Set(static_cast<int16_t>(m_trClass.Get() | bits)); };
    switch (which) {
    case 0:
        m_trType.Set(1);
        m_trCoupIn.Set(3);
        m_trCoupEx.Set(27);
        m_trSlpIn.Set(3);
        m_trSlpEx.Set(3);
        m_trClass.Set(1);
        m_trIntRng.Set(120);
        m_trExtRng.Set(6000);
        m_extClkRn.Set(4000);
        break;
    case 1:
        BuildTriggerFrom(0, extTriggers);
        addClasses(0x4);
        m_trHldOff.Set(1);
        break;
    case 2:
        BuildTriggerFrom(0, extTriggers);
        addClasses(0x2);
        break;
    case 3:
        m_trType.Set(2);
        m_trCoupIn.Set(7);
        m_trCoupEx.Set(7);
        m_trSlpIn.Set(31);
        m_trSlpEx.Set(31);
        m_trClass.Set(1);
        m_trIntRng.Set(100);
        m_trExtRng.Set(0);
        m_extClkRn.Set(4000);
        m_extCpl.Set(8);
        m_extMinFS.Set(20);
        m_extMaxFS.Set(27);
        m_extFSSeq.Set(1);
        break;
    case 4:
        BuildTriggerFrom(3, extTriggers);
        m_trSlpIn.Set(static_cast<int8_t>(m_trSlpIn.Get() | 0x20));
        m_trSlpEx.Set(static_cast<int8_t>(m_trSlpEx.Get() | 0x20));
        break;
    case 5:
        BuildTriggerFrom(4, extTriggers);
        m_trType.Set(3);
        m_trCoupEx.Set(9);
        m_trSlpEx.Set(3);
        addClasses(0x78);
        m_trExtRng.Set(10000);
        m_extClkRn.Set(1);
        break;
    case 6:
        BuildTriggerFrom(4, extTriggers);
        m_trType.Set(4);
        addClasses(0x78);
        break;
    default:
        return false;
    }
    m_nbrExtTr.Set(UTlFunc::Clip_s32Tos8(extTriggers));
    return true;
}

void TRcDesc::BuildNewSupport(WhichSupport which)
{
    BuildSupportFrom(which);
}

bool TRcDesc::BuildSupportFrom(WhichSupport which)
{
    switch (which) {
    case 0:
        m_suppType.Set(1);
        m_avgVarnt.Set(0);
        m_calConst.Set(1);
        return true;
    case 1:
        BuildSupportFrom(0);
        m_ctrlIO.Set(0x206);
        return true;
    case 2:
        BuildSupportFrom(1);
        m_ctrlIO.Set(0x1A06);
        m_pxiRegs.Set(true);
        return true;
    case 3:
    case 4:
        BuildSupportFrom(2);
        m_temperConf.Set(which == 3 ? 2 : 3);
        return true;
    case 5:
        m_suppType.Set(2);
        m_avgVarnt.Set(0);
        m_calConst.Set(2);
        m_ctrlIO.Set(0x20E);
        m_temperConf.Set(3);
        return true;
    default:
        return false;
    }
}

// Options

void TRcDesc::SetModes(std::initializer_list<int32_t> modes)
{
    for (const int32_t mode : modes) {
        m_mode.Set(mode, true);
    }
}

void TRcDesc::SetMemoryOption(int32_t memory, int32_t maxSegments)
{
    m_memory.Set(memory);
    m_maxSegs.Set(maxSegments);
}

void TRcDesc::AddOption(const MvModelOption& option)
{
    const int32_t value = option.value;
    // Segment counts shared among the converters of a channel; a descriptor
    // that names none counts as one.
    const int32_t converters = m_nADCsCh.Get() != 0 ? m_nADCsCh.Get() : 1;
    static constexpr int32_t sharedSegments16To25[] = {30,   60,   120,   240,   480,
                                                       4000, 8000, 16000, 32000, 64000};
    static constexpr int32_t sharedSegments27To29[] = {250000, 500000, 1000000};
    const uint32_t id = option.id;
    if ((id >= 1 && id <= 4) || id == 39) {
        m_avgMem.Set(value);
    } else if (id >= 5 && id <= 9) {
        SetMemoryOption(value, 200);
    } else if (id >= 10 && id <= 15) {
        SetMemoryOption(value, id == 10 ? 2000 : id == 11 ? 4000 : 8000);
    } else if (id >= 16 && id <= 25) {
        SetMemoryOption(value, sharedSegments16To25[id - 16] / converters);
    } else if (id == 26) {
        SetMemoryOption(value, 125000);
    } else if (id >= 27 && id <= 29) {
        SetMemoryOption(value, sharedSegments27To29[id - 27] / converters);
    }
    switch (id) {
    case 40:
    case 41:
        m_fpgaMem.Set(value);
        break;
    case 52:
    case 53:
        m_zkBus.Set(value != 0);
        break;
    case 54:
        m_bBackup.Set(true);
        break;
    case 55:
        m_trClass.Set(static_cast<int16_t>(m_trClass.Get() | 0x2));
        break;
    case 56:
        SetFullScaleRanges(13, 20, 13, 34);
        m_extraFS.Set(0, -22);
        m_extraFS.Set(1, -24);
        m_extraFS.Set(2, -27);
        for (int32_t index = 4; index <= 6; ++index) {
            m_offRange.Set(index, 40);
        }
        break;
    case 57:
        SetFullScaleRanges(13, 34, 13, 34);
        for (int32_t index = 7; index <= 9; ++index) {
            m_offRange.Set(index, 40);
        }
        break;
    case 58:
        m_stOnTrig.Set(true);
        break;
    case 59:
        m_trDiv10.Set(true);
        break;
    case 60:
        m_stepRed.Set(0);
        break;
    case 61:
        m_tr1kOhm.Set(true);
        break;
    case 62:
    case 63:
        m_isNotRevA.Set(false);
        m_tbType.Set(3);
        if ((m_chIleave.Get() == 7 || m_chIleave.Get() == 8) && m_maxFrqm.Get() == 200) {
            m_chIleave.Set(7);
            m_nADCsCh.Set(2);
            m_digDmxFact.Set(static_cast<int8_t>(8 / m_nADCsCh.Get()));
            m_lowFrqIl.Set(true);
            m_maxEXTm.Set(200);
            m_maxExte.Set(6);
        } else {
            m_lowFrqIl.Set(m_maxFrqm.Get() != 100);
        }
        break;
    case 64:
        m_nbrDigChan.Set(1);
        m_chIleave.Set(0);
        break;
    case 65:
        m_logDevType0.Set(MvFPGATypeXC2V1000);
        m_f1M.Set(true);
        break;
    case 66:
        m_devProg.Set(0, 2);
        break;
    case 67:
        m_frqCntr.Set(1);
        m_trClass.Set(static_cast<int16_t>(m_trClass.Get() | 0x4));
        m_trHldOff.Set(static_cast<int8_t>(m_trHldOff.Get() | 0x1));
        SetModes({AcqFreqCounter});
        break;
    case 68:
        m_frqDet.Set(true);
        break;
    case 69:
        m_vxiClk.Set(true);
        break;
    case 70:
        SetModes({AcqAverager});
        break;
    case 71:
        SetModes({AcqSSR});
        break;
    case 72:
        SetModes({AcqPeakTDC, AcqSSR});
        break;
    case 73: {
        const AdditionnalEEPROM eeprom = m_addEEPROM.Get();
        m_addEEPROM.Set(eeprom == 0 || eeprom == 3 ? eeprom : eeprom == 2 ? 3 : 0);
        break;
    }
    case 74:
        SetModes({AcqPeakTDC, AcqPingPong});
        break;
    case 75:
    case 87:
        m_fpgaLnk.Set(value);
        break;
    case 76:
        m_limit8Bits.Set(true);
        break;
    case 78:
        m_maxFrqm.Set(400);
        break;
    case 79:
    case 80:
        m_customBW.Set(value);
        break;
    case 81:
        BuildNewTrigger(4, m_nbrExtTr.Get());
        break;
    case 82:
    case 83:
        m_noSMAR.Set(value != 0);
        break;
    case 84:
        m_trHldOff.Set(3);
        break;
    case 86:
        m_logDevType1.Set(MvFPGATypeXC4VFX140);
        break;
    case 88:
        m_l25.Set(true);
        break;
    case 90:
        m_pu3.Set(true);
        break;
    case 92:
        m_isNotRevA.Set(false);
        break;
    default:
        break;
    }
    DDrDescPCI::AddOption(option);
}

bool TRcDesc::IsOptionPresent(const MvModelOption& option) const
{
    const uint32_t id = option.id;
    const int32_t value = option.value;
    if (id == 0) {
        return false;
    }
    if ((id >= 1 && id <= 4) || id == 39) {
        return m_avgMem.Get() == value;
    }
    if (id >= 5 && id <= 29) {
        return m_memory.Get() == value;
    }
    switch (id) {
    case 40:
    case 41:
        return m_fpgaMem.Get() == value;
    case 52:
    case 53:
        return m_zkBus.Get() == (value != 0);
    case 54:
        return m_bBackup.Get();
    case 55:
        return (m_trClass.Get() & 0x2) != 0;
    case 56:
        return m_extraFS.Get(0) == -22 && m_extraFS.Get(1) == -24 && m_extraFS.Get(2) == -27;
    case 57:
        return m_extraFS.Get(0) == 0 && m_extraFS.Get(1) == 0 && m_extraFS.Get(2) == 0 &&
               m_maxFS1M.Get() == 34;
    case 58:
        return m_stOnTrig.Get();
    case 59:
        return m_trDiv10.Get();
    case 60:
        return m_stepRed.Get() == 0;
    case 61:
        return m_tr1kOhm.Get();
    case 62:
    case 63:
    case 92:
        return m_isNotRevA.Get() == (value != 0);
    case 64:
        return m_nbrDigChan.Get() == 1;
    case 65:
        return m_f1M.Get();
    case 66:
        return m_devProg.Get(0) == 2;
    case 67:
        return m_frqCntr.Get() == 1;
    case 68:
        return m_frqDet.Get();
    case 69:
        return m_vxiClk.Get();
    case 70:
        return m_mode.Get(AcqAverager);
    case 71:
        return m_mode.Get(AcqSSR) && !m_mode.Get(AcqPeakTDC);
    case 72:
        return m_mode.Get(AcqPeakTDC) && m_mode.Get(AcqSSR);
    case 73:
        return m_addEEPROM.Get() == 0 || m_addEEPROM.Get() == 3;
    case 74:
        return m_mode.Get(AcqPeakTDC) && m_mode.Get(AcqPingPong);
    case 75:
    case 87:
        return m_fpgaLnk.Get() == value;
    case 76:
        return m_limit8Bits.Get();
    case 78:
        return m_maxFrqm.Get() == 400;
    case 79:
    case 80:
        return m_customBW.Get() == value;
    case 81:
        return m_trType.Get() == 2;
    case 82:
    case 83:
        return m_noSMAR.Get() == (value != 0);
    case 84:
        return (m_trHldOff.Get() & 0x3) == 0x3;
    case 86:
        return m_logDevType1.Get() == MvFPGATypeXC4VFX140;
    case 88:
        return m_l25.Get();
    case 90:
        return m_pu3.Get();
    default:
        return DDrDescPCI::IsOptionPresent(option);
    }
}

// Memory, segments and modes

uint64_t TRcDesc::GetMemDepthPerChanInSamples(const AcqMode& mode, const AcqModeFlag& flag, bool useInternal,
                                              bool limitToInternal) const
{
    const auto memory = static_cast<uint64_t>(static_cast<int64_t>(m_memory.Get()));
    if (m_dmxType.Get() <= 0) {
        return memory;
    }
    uint64_t internal = mode == AcqQW1066 && (flag == FlagFifoSingle || flag == FlagFifoContinuous)
                            ? 4096
                            : TRcTOR866::NbrIntSamplesPerChan(*this);
    if (mode == AcqFpgaInternal) {
        internal = static_cast<uint64_t>(std::clamp(UTlFunc::Clip_u64Tos32(internal), 0, 16384));
    }
    const uint64_t stored = mode == AcqFpgaDDr2 ? 0x10000000 : memory;
    const auto signedStored = static_cast<int64_t>(stored);
    const bool sampleCount = signedStored < 0 || signedStored > RcLargestGigaCount;
    if (useInternal && sampleCount && stored < internal) {
        return internal;
    }
    // The internal memory bounds the depth in samples: a memory of whole
    // giga-samples is stored as their count, which compared as it is stays
    // below any internal memory, so the internal memory alone allowed the
    // external one's records.
    const uint64_t depth = sampleCount               ? stored
                           : stored == RcTwoGigaCode ? RcTwoGigaSamples
                                                     : stored * RcGigaSamples;
    if (limitToInternal && depth > internal) {
        return internal;
    }
    return depth;
}

void TRcDesc::SetMemDepthPerChanInSamples(uint64_t depth, int32_t maxSegments)
{
    // A second override before a restore keeps the pair of the first, so
    // that the restore brings back the module's own depth.
    if (!m_memDepthSaved) {
        m_savedMemory = m_memory.Get();
        m_savedMaxSegs = m_maxSegs.Get();
        m_memDepthSaved = true;
    }
    m_maxSegs.Set(maxSegments);
    // A depth the field holds as a sample count stays one: counting it in
    // binary giga-samples would round a module's own 0x7FFFFFFF samples (its
    // 2G option) down to 2^30 for as long as the override lasts.
    constexpr uint64_t largestCount = std::numeric_limits<int32_t>::max();
    uint64_t stored = depth > largestCount ? depth / RcGigaSamples : depth;
    // Where the field counts giga-samples that depth has a code of its own,
    // which keeps the 2G option recognised.
    if (depth == largestCount && m_dmxType.Get() > 0) {
        stored = RcTwoGigaCode;
    }
    m_memory.Set(static_cast<int32_t>(std::min(stored, largestCount)));
}

int32_t TRcDesc::RestoreOriginalMemDepth()
{
    if (m_memDepthSaved) {
        m_memory.Set(m_savedMemory);
        m_maxSegs.Set(m_savedMaxSegs);
        m_memDepthSaved = false;
        m_savedMemory = 0;
        m_savedMaxSegs = 0;
    }
    return m_maxSegs.Get();
}

int32_t TRcDesc::GetMaxSegments(bool internal) const
{
    const int32_t segments = m_maxSegs.Get();
    if (internal && m_dmxType.Get() == 1) {
        return std::min(segments, TRcTOR866::MaxNbrIntSegments());
    }
    return segments;
}

int32_t TRcDesc::GetMaxSARBanks() const
{
    return std::max(GetMaxSegments(false), 1);
}

int32_t TRcDesc::GetNbrPossibleDDrBanks() const
{
    switch (m_digType.Get()) {
    case 2:
    case 7:
    case 9:
        return GetNbrOfDigitizers() / 2;
    case 5:
    case 6:
    case 8:
        return 1;
    default:
        return 0;
    }
}

int32_t TRcDesc::GetNbrOfDigitizers() const
{
    const DigType digType = m_digType.Get();
    if (digType == 2 || digType > 4) {
        return m_nADCsCh.Get() * m_nbrDigChan.Get();
    }
    return m_nbrDigChan.Get();
}

int64_t TRcDesc::GetAnalyzerMemorySamplesPerChannel(const AcqMode&) const
{
    return m_avgMem.Get();
}

// The exponent is a 32-bit count from the image: a power of two in floating
// point stays defined for any of them.
double TRcDesc::GetMaxPostTrigSamples() const
{
    if (m_dmxType.Get() == 0) {
        return m_postTrig.Get();
    }
    return std::ldexp(static_cast<double>(GetDigMuxFactor()), m_postTrig.Get());
}

bool TRcDesc::GetAvailableMode(AcqMode mode) const
{
    const int32_t boardType = GetBoardType();
    const bool mezzanineFifoBoard =
        (boardType == RcBoardTypeMezzanine || boardType == RcBoardTypeGenerator) && m_tbType.Get() == 12;
    if (!mezzanineFifoBoard) {
        if (mode == AcqDigitizer) {
            return true;
        }
        if (mode == AcqRepeat && (GetCanFeedFPGA() || GetHasProcUnit())) {
            return true;
        }
        if (m_avgMem.Get() > 0 && ((mode == AcqAverager && m_avgVarnt.Get() == 0) ||
                                   (mode == AcqPingPong && m_avgVarnt.Get() == 1))) {
            return true;
        }
    }
    return m_mode.Get(std::min<int32_t>(mode, m_mode.GetArraySize() - 1));
}

bool TRcDesc::GetAvailableModeFlag(const AcqMode& mode, const AcqModeFlag& flag) const
{
    switch (mode) {
    case AcqDigitizer:
        switch (flag) {
        case FlagNormal:
            return true;
        case FlagSequenceWrap:
            return m_tbType.Get() <= 5;
        case FlagStartOnTrig:
            return GetHasStartOnTrig();
        case FlagSAR:
            return !GetNoSAR();
        case FlagFreeRun:
            return m_tbType.Get() == 12;
        default:
            return false;
        }
    case AcqRepeat:
        return flag == FlagNormal || (flag == FlagAutoRestart && GetCanFeedFPGA());
    case AcqPingPong:
    case AcqSSR:
        return flag == FlagAcqOnBank0 || flag == FlagAcqOnBank1;
    case AcqFpgaInternal:
        return flag == FlagNormal || flag == FlagStartOnTrig;
    case AcqQW1066:
        return flag == FlagFifoContinuous || (flag == FlagFifoSingle && m_chIleave.Get() != 0);
    case AcqAverager:
    case AcqSimpleTDC:
    case AcqPeakTDC:
    case AcqFreqCounter:
    case AcqFpgaDDr2:
    case AcqMezzIOClocks:
        return flag == FlagNormal;
    default:
        return false;
    }
}

TRcDescBoardA::AcqModeFlag* TRcDesc::GetInitMode(AcqMode* mode, AcqModeFlag* flag) const
{
    const int32_t boardType = GetBoardType();
    const bool digitizer = GetAvailableMode(AcqDigitizer) ||
                           (boardType != RcBoardTypeMezzanine && boardType != RcBoardTypeGenerator);
    if (mode != nullptr) {
        *mode = digitizer ? AcqDigitizer : AcqQW1066;
    }
    if (flag != nullptr) {
        *flag = digitizer ? FlagNormal : FlagFifoContinuous;
    }
    return flag;
}

bool TRcDesc::GetReadModeSupported(const AcqMode& mode, const MvReadDataMode& readMode) const
{
    if (mode < 0 || mode >= RcNbrAcqModes || readMode < 0 || readMode >= RcNbrReadModes) {
        return false;
    }
    return RcReadTypeMasks[mode][readMode] != 0;
}

bool TRcDesc::GetReadTypeSupported(const AcqMode& mode, const MvReadDataMode& readMode,
                                   const MvReadType& readType) const
{
    if (!GetReadModeSupported(mode, readMode) || readType < 0 || readType >= 8) {
        return false;
    }
    if (mode == AcqDigitizer) {
        const int32_t bits = GetNbrOfDataBits();
        if (readType == ReadInt16 && bits <= 8) {
            return false;
        }
        if (readType == ReadInt8 && ((m_dmxType.Get() == 0 && bits > 8) || m_chIleave.Get() == 17)) {
            return false;
        }
    }
    return (RcReadTypeMasks[mode][readMode] & (1u << readType)) != 0;
}

// Clocks

double TRcDesc::GetIntCkMaxFreq() const
{
    const double frequency = RcFrequency(m_maxFrqm.Get(), m_maxFrqe.Get());
    return m_trcVersn.Get() <= 7 && m_digType.Get() == 3 ? 2 * frequency : frequency;
}

double TRcDesc::GetIntCkMinFreq() const
{
    return RcFrequency(m_minFrqm.Get(), m_minFrqe.Get());
}

double TRcDesc::GetExtCkMaxFreq() const
{
    return m_maxEXTm.Get() == 0 ? 500e6 : RcFrequency(m_maxEXTm.Get(), m_maxExte.Get());
}

double TRcDesc::GetExtCkMinFreq() const
{
    return ExtCkLimits().first;
}

double TRcDesc::GetExtCkInitFreq() const
{
    return ExtCkLimits().second;
}

std::pair<double, double> TRcDesc::ExtCkLimits() const
{
    const auto tbType = static_cast<uint32_t>(m_tbType.Get());
    if (tbType == 1 || (tbType >= 3 && tbType <= 5)) {
        return GetExtCkViaVCO() ? std::pair{20e6, 200e6} : std::pair{10e6, 100e6};
    }
    if (tbType >= 6 && tbType <= 11) {
        return {m_digType.Get() == 2 || m_digType.Get() == 8 ? 200e6 : 20e6, 1e9};
    }
    if (tbType == 12) {
        return m_chIleave.Get() != 0 ? std::pair{500e6, 2e9} : std::pair{20e6, 125e6};
    }
    return {10e6, 100e6};
}

double TRcDesc::GetExtCkRatio() const
{
    const Combination combination = m_chIleave.Get();
    double divisor = 1;
    if (GetExtCkViaVCO() && m_tbType.Get() <= 5) {
        divisor = combination == 11 ? 4 : 2;
    } else if (combination == 11) {
        divisor = 2;
    } else if (combination == 17) {
        divisor = 4;
    }
    return m_nADCsCh.Get() / divisor;
}

void TRcDesc::GetCkStates(std::vector<MvCkState>& states) const
{
    constexpr int32_t nbrStates = 5;
    const bool oldBoard = GetBoardType() <= 0;
    const uint32_t mask = static_cast<uint8_t>(m_extClk.Get());
    for (int32_t state = 0; state < nbrStates; ++state) {
        if ((oldBoard && mask == 1) || (mask & (1u << state)) != 0) {
            states.push_back(static_cast<MvCkState>(state));
        }
    }
    if (oldBoard) {
        states.push_back(MvCkInternal);
    }
}

TRcDescTbDiscreteA::ClockSeq TRcDesc::GetClockSeq() const
{
    const ClockSeq sequence = m_clkSeq.Get();
    return sequence < 0 || sequence > 5 ? 3 : sequence;
}

const std::vector<TRcFreqScale>& TRcDesc::GetIntCkScale(const MvCombineFactor& factor, bool) const
{
    static const std::vector<TRcFreqScale> none;
    return factor >= 0 && factor < NbrCombineFactors ? m_intCkScales[static_cast<std::size_t>(factor)] : none;
}

const std::vector<TRcExtCkScale>& TRcDesc::GetExtCkScale(const MvCombineFactor& factor) const
{
    static const std::vector<TRcExtCkScale> none;
    return factor >= 0 && factor < NbrCombineFactors ? m_extCkScales[static_cast<std::size_t>(factor)] : none;
}

// Sampling rates

template <typename T> T TRcDesc::Element(const Array<T>& array, int32_t index)
{
    return array.Get(std::clamp(index, 0, array.GetArraySize() - 1));
}

MvSampRate TRcDesc::GetMode1xSRate(int32_t index) const
{
    return Element(m_mode1xSR, index);
}

MvSampRate TRcDesc::GetMode2xSRate(int32_t index) const
{
    return Element(m_mode2xSR, index);
}

MvSampRate TRcDesc::GetMode4xSRate(int32_t index) const
{
    return Element(m_mode4xSR, index);
}

MvSampRate TRcDesc::GetCommonSRate(int32_t index) const
{
    return Element(m_commSR, index);
}

int32_t TRcDesc::GetMasterAdcRatesNbr() const
{
    return m_nbrAdcSR.Get() == 0 ? 3 : m_nbrAdcSR.Get();
}

// A descriptor that names no converter rate has the three of the first
// boards, with their trigger delays.
MvSampRate TRcDesc::GetMasterAdcRate(int32_t index) const
{
    if (m_nbrAdcSR.Get() == 0) {
        return index == 0 ? 105 : index == 1 ? 103 : 102;
    }
    return Element(m_adcSR, index);
}

int16_t TRcDesc::GetMasterAdcRateTrigDelayAdjustment(int32_t index) const
{
    if (m_nbrAdcSR.Get() == 0) {
        return static_cast<int16_t>(index == 0 ? -750 : index == 1 ? -1800 : -2300);
    }
    return Element(m_trDelAdj, index);
}

bool TRcDesc::GetNeed1GSForCalibrations() const
{
    return GetBoardType() == -2 && (m_calToUse.Get() == 8 || m_calToUse.Get() == 9);
}

// Front ends

void TRcDesc::FillFullScales(FullScaleMap& fullScales, MvFixedFS minimum, MvFixedFS maximum,
                             bool withExtras) const
{
    fullScales.clear();
    std::set<MvFixedFS> codes;
    for (MvFixedFS code = std::max(minimum, 1); code <= maximum; ++code) {
        if (code == minimum || code == maximum || RcIsFullScaleStep(code)) {
            codes.insert(code);
        }
    }
    if (withExtras) {
        for (int32_t index = 0; index < m_extraFS.GetArraySize(); ++index) {
            const MvFixedFS extra = RcSignedByte(m_extraFS.Get(index));
            if (extra > 0) {
                codes.insert(extra);
            } else if (extra < 0) {
                codes.erase(-extra);
            }
        }
    }
    // Only codes of the full-scale table enter, each with a range of the
    // offset-range table: the channel setups index their tables with them.
    int32_t position = 0;
    for (const MvFixedFS code : codes) {
        if (code > RcLastFullScale) {
            continue;
        }
        MvOffRange offset = withExtras ? Element(m_offRange, position) : 0;
        if (offset < 0 || offset > RcLastOffsetRange) {
            offset = 0;
        }
        fullScales.emplace(code, offset);
        ++position;
    }
}

void TRcDesc::GetFullScales50(FullScaleMap& fullScales) const
{
    FillFullScales(fullScales, m_minFS50.Get(), m_maxFS50.Get(), true);
}

void TRcDesc::GetFullScales1M(FullScaleMap& fullScales) const
{
    FillFullScales(fullScales, m_minFS1M.Get(), m_maxFS1M.Get(), true);
}

void TRcDesc::GetFullScalesExtTrig(FullScaleMap& fullScales) const
{
    FillFullScales(fullScales, m_extMinFS.Get(), m_extMaxFS.Get(), false);
}

MvBandWidthLimit TRcDesc::GetReducedTo() const
{
    if (m_below200MHz.Get()) {
        return 3;
    }
    return m_below700MHz.Get() ? 2 : 0;
}

void TRcDesc::GetBandwidthLimits(BandwidthLimits& limits) const
{
    for (int32_t index = 0; index < m_bwLimit.GetArraySize(); ++index) {
        if (m_bwLimit.Get(index) != 0) {
            limits.push_back(m_bwLimit.Get(index));
        }
    }
}

int32_t TRcDesc::TrigDelayIndex(int32_t channel)
{
    if (channel >= 0 && channel <= 5) {
        return channel;
    }
    switch (channel) {
    case -2:
        return 6;
    case -1:
        return 7;
    case 6:
        return 8;
    default:
        return 9;
    }
}

int16_t TRcDesc::GetTrigChannelDelay(int32_t channel) const
{
    return m_trChDel.Get(TrigDelayIndex(channel));
}

void TRcDesc::SetTrigChannelDelay(int32_t channel, int16_t delay)
{
    m_trChDel.Set(TrigDelayIndex(channel), delay);
}

// Values by name

DDrDescVarA* TRcDesc::FindNamed(const char* name) const
{
    for (const auto& [position, var] : Vars()) {
        if (std::strcmp(var->GetName(), name) == 0) {
            return var;
        }
    }
    return nullptr;
}

int32_t TRcDesc::StoredIndex(const DDrDescVarA& var, int32_t index)
{
    const int32_t last = std::max(var.GetArraySize() - 1, 0);
    const int32_t logical = std::clamp(index, 0, last);
    return var.GetGoesReverse() ? last - logical : logical;
}

int32_t TRcDesc::GetNamed(const char* name, int32_t index) const
{
    const DDrDescVarA* const var = FindNamed(name);
    if (var == nullptr) {
        return 0;
    }
    const uint32_t bits = var->GetBits(StoredIndex(*var, index));
    switch (var->GetSizeOf()) {
    case 1:
        return static_cast<int8_t>(bits);
    case 2:
        return static_cast<int16_t>(bits);
    default:
        return static_cast<int32_t>(bits);
    }
}

void TRcDesc::SetNamed(const char* name, int32_t value, int32_t index)
{
    DDrDescVarA* const var = FindNamed(name);
    if (var != nullptr) {
        var->SetBits(StoredIndex(*var, index), static_cast<uint32_t>(value));
    }
}

void TRcDesc::AddNamedBits(const char* name, int32_t bits)
{
    SetNamed(name, GetNamed(name) | bits);
}

// Derived board facts

int32_t TRcDesc::GetExtTrigName() const
{
    if (m_trType.Get() >= 2) {
        return 2;
    }
    if (m_extClkRn.Get() == 6000) {
        return 0;
    }
    if (m_ctrlIO.Get() != 0) {
        return 2;
    }
    return m_tbType.Get() == 1 ? 1 : 2;
}

int32_t TRcDesc::GetNbrOfMezzanines() const
{
    return static_cast<int8_t>(m_nbrDigChan.Get() + m_nbrGenChan.Get());
}

int32_t TRcDesc::GetMezzIOType() const
{
    const int32_t boardType = GetBoardType();
    return boardType == RcBoardTypeMezzanine || boardType == RcBoardTypeGenerator ? 1 : 0;
}

int32_t TRcDesc::GetNbrPhysicalADCs() const
{
    return m_nbrDigChan.Get() * m_nADCsCh.Get();
}

bool TRcDesc::GetHasRocketIO() const
{
    const MvFPGALinks links = GetFPGALinks();
    return GetMezzIOType() == 1 || links == 1 || links == 2 || links == 4 || links == 5;
}

int32_t TRcDesc::GetTdcNbrAdcCodes() const
{
    return m_extTDC.Get() ? 4096 : 256;
}

int32_t TRcDesc::GetDefaultNbrSamplesForCal() const
{
    return m_nbrBits.Get() < 9 ? 10000 : 40000;
}

int32_t TRcDesc::GetMaxChannelCombination() const
{
    switch (m_chIleave.Get()) {
    case 1:
    case 4:
    case 6:
    case 10:
    case 11:
    case 12:
    case 13:
        return 2;
    case 2:
    case 17:
        return 4;
    default:
        return 1;
    }
}

int32_t TRcDesc::GetNbrPath() const
{
    const int32_t combination = GetMaxChannelCombination();
    return combination == 2 ? 3 : combination == 4 ? 11 : 1;
}

int32_t TRcDesc::GetCalValuesToUse() const
{
    switch (m_feType.Get()) {
    case 1:
        if (m_extTDC.Get()) {
            return 4;
        }
        return m_avgMem.Get() <= 0 ? 6 : 10;
    case 2: {
        const int32_t serial = GetSerialEnd();
        return serial >= 11001 && serial <= 12752 ? 11 : 5;
    }
    default:
        return m_calToUse.Get();
    }
}

TRcDescBoardA::CalibratorType TRcDesc::GetCalibratorType() const
{
    const DefaultFe feType = m_feType.Get();
    const CalibratorType calType = m_calType.Get();
    if (feType > 3 && calType != 0) {
        if (calType > 7) {
            return 0;
        }
        const uint32_t model = GetModelId();
        return model == 78 || model == 79 || model == 81 || model == 82 ? 2 : calType;
    }
    switch (feType) {
    case 1:
    case 2:
    case 5:
    case 6:
        return 4;
    case 4:
        return 5;
    case 3:
        return 3;
    default:
        return 0;
    }
}

TRcDescBoardA::TemperatureConfig TRcDesc::GetTemperatureConf() const
{
    const uint32_t model = GetModelId();
    return m_temperConf.Get() == 4 && model >= 68 && model <= 74 ? 6 : m_temperConf.Get();
}
