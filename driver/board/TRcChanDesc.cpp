#include "TRcChanDesc.h"
#include "MvStatusCodes.h"
#include "UTlKeptTable.h"

#include <algorithm>
#include <array>

#include "TRcBoard.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"

namespace {

using ChanFullScales = TRcChanDesc::FullScaleMap;

constexpr uint32_t ChanExternalTriggerBit = 0x80000000u;
constexpr uint32_t ChanStarTriggerBit = 0x40000000u;
// A chain holds as many as 20 modules: their index takes five bits, the
// sixteenth and later modules' the fifth (0x100000) too.
constexpr uint32_t ChanModuleBits = 0x001F0000u;
constexpr int32_t ChanModuleShift = 16;
// Channels of a board own the pattern bits below the module's index.
constexpr int32_t ChanLastPatternBit = 15;
constexpr double ChanOffDACScale = 5.0;
constexpr int32_t ChanOffDACCodes = 0x10000;

const char* const ChanInputNames[] = {"INPUT 1", "INPUT 2", "INPUT 3", "INPUT 4",
                                      "INPUT 5", "INPUT 6", "INPUT 7", "INPUT 8"};
constexpr char ChanInvalid[] = "invalid";

// The front-end kind of each default front end of a board descriptor, and
// whether the kind's channels keep their trigger-source bit.
struct ChanDefaultFrontEnd
{
    TRcChanDesc::FrontEndType type;
    const char* typeName;
    bool keepsPattern;
};
constexpr ChanDefaultFrontEnd ChanDefaultFrontEnds[] = {
    {-1, ChanInvalid, false},
    {TRcChanDesc::StandardFrontEnd, "Std", true},
    {1, "1GHz", true},
    {3, "12Bits", true},
    {5, "2GHz", true},
    {2, "1GHz 2 input", true},
    {4, "1GHz 50/1MOhm", true},
    {6, "HighFreq", false},
    {7, "2GHz 2 input", true},
    {8, "1GHz 50/1MOhm 2 input", true},
    {1, ChanInvalid, true},
    {11, "1GHz 2 input", true},
    {12, "1GHz 50/1MOhm 2 input", true},
    {13, "Gen 14Bits DAC", false},
    {14, "HighFreq QW8066", false},
    {15, "SamplerVex", false},
    {16, "12Bits", true},
    {17, "HighFreq QW1066", false},
    {18, "HighFreq QW9566", false},
    {19, "2GHz Quad", true},
};

// The prototype of every front-end kind, built once on first use.
const std::array<TRcChanDesc, TRcChanDesc::NbrFrontEndKinds>& ChanPrototypes()
{
    // Never destroyed by exit (an unload deletes it): a board built while the program ends reads it in
    // another thread after exit has run the destructors of statics.
    using Prototypes = std::array<TRcChanDesc, TRcChanDesc::NbrFrontEndKinds>;
    static const Prototypes& prototypes = UTlKeptTable::Make<Prototypes>([] {
        using Limits = TRcChanDesc::BandwidthLimits;
        const ChanFullScales none;
        const ChanFullScales trigger{{20, 0}, {22, 0}, {24, 0}, {27, 0}};
        const ChanFullScales a{{13, 22}, {15, 22}, {17, 22}, {20, 22}, {22, 25}, {24, 25}, {27, 25}};
        const ChanFullScales b{{13, 22}, {15, 22}, {17, 22}, {20, 22}, {22, 31}, {24, 31}, {27, 31}};
        ChanFullScales c = b;
        c.insert({{29, 40}, {31, 40}, {34, 40}});
        const ChanFullScales d{{18, 19}, {20, 19}, {22, 19}, {24, 22}, {27, 25}, {29, 28}};
        const Limits noLimit;
        const Limits standard{2, 3, 4};
        const Limits withLow{2, 3, 1, 4};
        constexpr int8_t board = TRcChanDesc::BoardDataBits;
        auto make = [](TRcChanDesc::FrontEndType kind, const char* name, int8_t coupling,
                       const ChanFullScales& fs50, const ChanFullScales& fs1M, bool dualChannel,
                       const Limits& limits, int8_t bits, double scale, int32_t calTime, bool digitizer,
                       bool generator, bool trigger) {
            return TRcChanDesc(name, kind, coupling, fs50, fs1M, false, dualChannel, 0, false, limits, bits,
                               scale, ChanOffDACCodes, calTime, digitizer, generator, trigger);
        };
        // Kinds 9 and 10 are reserved: nothing to acquire, no offset DAC.
        auto reserved = [&](TRcChanDesc::FrontEndType kind) {
            return TRcChanDesc("", kind, 0, none, none, false, false, 0, false, noLimit, board, 0.0, 0, 0,
                               false, false, false);
        };
        return std::array<TRcChanDesc, TRcChanDesc::NbrFrontEndKinds>{
            make(0, "Trigger", 0x08, trigger, none, false, noLimit, board, 5.0, 800, false, false, true),
            make(1, "1GHz", 0x18, a, none, false, standard, board, 5.0, 2800, true, false, true),
            make(2, "1GHz 2 input", 0x18, a, none, true, standard, board, 5.0, 2800, true, false, true),
            // The 12-bit front end alone offers the single 1.75 V full scale.
            TRcChanDesc("12Bits", 3, 0x18, d, none, false, false, 0, true, {5}, 12, 5.0, ChanOffDACCodes,
                        1000, true, false, true),
            make(4, "1GHz 50/1MOhm", 0x1E, b, c, false, standard, board, 5.0, 10000, true, false, true),
            make(5, "2GHz", 0x18, a, none, false, standard, board, 5.0, 3600, true, false, true),
            make(6, "HighFreq", 0x08, {{22, 19}}, none, false, noLimit, board, 1.25, 400, true, false, false),
            make(7, "2GHz 2 input", 0x18, a, none, true, standard, board, 5.0, 3600, true, false, true),
            make(8, "1GHz 50/1MOhm 2 input", 0x1E, b, c, true, standard, board, 5.0, 10000, true, false,
                 true),
            reserved(9),
            reserved(10),
            make(11, "1GHz 2 input", 0x18, a, none, true, withLow, board, 5.0, 2800, true, false, true),
            make(12, "1GHz 50/1MOhm 2 input", 0x1E, b, c, true, withLow, board, 5.0, 10000, true, false,
                 true),
            make(13, "Gen 14Bits DAC", 0x08, {{24, 0}}, none, false, noLimit, 14, 1.25, 400, false, true,
                 false),
            make(14, "HighFreq QW8066", 0x08, {{22, 19}}, none, false, noLimit, board, 1.25, 400, true, false,
                 false),
            make(15, "SamplerVex", 0x08, {{20, 19}}, none, false, noLimit, board, 1.25, 400, true, false,
                 false),
            make(16, "12Bits", 0x18, a, none, false, noLimit, 12, 5.0, 0, true, false, true),
            make(17, "HighFreq QW1066", 0x08, {{25, 0}}, none, false, noLimit, board, 1.25, 400, true, false,
                 false),
            make(18, "HighFreq QW9566", 0x08, {{28, 0}}, none, false, noLimit, board, 1.25, 400, true, false,
                 false),
            make(19, "2GHz Quad", 0x19, a, none, false, standard, 8, 5.0, 2000, true, false, true),
        };
    }());
    return prototypes;
}

bool ChanIsFrontEndKind(TRcChanDesc::FrontEndType kind)
{
    return kind >= 0 && kind < TRcChanDesc::NbrFrontEndKinds;
}

} // namespace

TRcChanDesc::TRcChanDesc(const TRcDescBoardA& boardDesc, const TRcDescChanA& chanDesc, TRcBoard* board,
                         int32_t channel, int32_t userBase, int32_t trigBase)
{
    Initialize(boardDesc, chanDesc, board, channel, userBase, trigBase);
}

TRcChanDesc::TRcChanDesc(const TRcDescBoardA& boardDesc, const TRcDescChanA& chanDesc, TRcBoard* board,
                         int32_t channel, int32_t userBase, int32_t trigBase, FrontEndType kind)
{
    Initialize(boardDesc, chanDesc, board, channel, userBase, trigBase);
    Overlay(kind);
}

TRcChanDesc::TRcChanDesc(const TRcChanDesc& other, Entry entry, int32_t position, int32_t intChan)
    : TRcChanDesc(other)
{
    m_entry = entry;
    m_physicalPosition = position;
    m_intChanNbr = intChan;
}

TRcChanDesc::TRcChanDesc(const char* type, FrontEndType frontEndType, int8_t coupling,
                         const FullScaleMap& fullScales50, const FullScaleMap& fullScales1M, bool dualInput,
                         bool dualChannelFE, MvBandWidthLimit reducedTo, bool single1_75VFSatAC50,
                         const BandwidthLimits& bandwidthLimits, int8_t nbrDataBits, double offDACScale,
                         int32_t offDACCodes, int32_t calTimeEstimate, bool isDigitizer, bool isGenerator,
                         bool isTrigger)
    : m_type(type), m_frontEndType(frontEndType), m_coupling(coupling), m_fullScales50(fullScales50),
      m_fullScales1M(fullScales1M), m_bandwidthLimits(bandwidthLimits), m_dualInput(dualInput),
      m_dualChannelFE(dualChannelFE), m_reducedTo(reducedTo), m_single1_75VFSatAC50(single1_75VFSatAC50),
      m_nbrOfDataBits(nbrDataBits), m_offDACScale(offDACScale), m_offDACCodes(offDACCodes),
      m_calTimeEstimate(calTimeEstimate), m_isDigitizer(isDigitizer), m_isGenerator(isGenerator),
      m_isTrigger(isTrigger)
{}

TRcChanDesc::~TRcChanDesc() = default;

void TRcChanDesc::Initialize(const TRcDescBoardA& boardDesc, const TRcDescChanA& chanDesc, TRcBoard* board,
                             int32_t channel, int32_t userBase, int32_t trigBase)
{
    m_hasAnError = false;
    m_trigSrcPattern = 0;
    const int32_t channels = boardDesc.GetNbrOfChannels();
    const int32_t generators = boardDesc.GetNbrOfGenChannels();
    if (channel < 0) {
        m_intChanNbr = channel;
        m_physicalPosition = channel;
        if (channel == -1) {
            static const char* const triggerNames[] = {"EXT TRIGGER", "EXTERNAL", "TRIGGER IN"};
            const int32_t nameIndex = boardDesc.GetExtTrigName();
            m_trigSrcPattern = ChanExternalTriggerBit;
            m_name = nameIndex >= 0 && nameIndex <= 2 ? triggerNames[nameIndex] : ChanInvalid;
        } else {
            m_trigSrcPattern = ChanStarTriggerBit;
            m_name = "PXI Star TRG";
        }
        m_userChanNbr = channel + trigBase + 1;
    } else {
        m_intChanNbr = channel;
        const int32_t combination = boardDesc.GetChanCombination();
        m_physicalPosition = combination == 3 ? 3 : combination == 4 ? 2 * channel + 1 : channel;
        // The count of channels comes from the EEPROM: a shift out of the
        // channels' bits would land on a module or external-trigger bit.
        const int32_t shift = channels - channel - 1;
        if (shift >= 0 && shift <= ChanLastPatternBit) {
            m_trigSrcPattern = 1u << shift;
        }
        const int32_t fromTop = channels - channel;
        if (generators < fromTop) {
            const int32_t input = fromTop - generators;
            m_name = input >= 1 && input <= 8 ? ChanInputNames[input - 1] : ChanInvalid;
        } else {
            m_name = fromTop == 2 ? "OUTPUT 2" : "OUTPUT 1";
        }
        m_userChanNbr = channels + userBase - channel - 1;
        if (userBase > 1 && generators > 0) {
            m_physicalPosition += boardDesc.GetNbrOfDigChannels();
            m_userChanNbr = generators - channel;
        }
    }
    const uint32_t module = board != nullptr ? board->GetBoardId().GetValue() : 0;
    m_trigSrcPattern |= module << ChanModuleShift;
    m_frontEndType = -2;
    m_type = ChanInvalid;
    m_entry = chanDesc.GetDualInput() ? 2 : 0;
    if (m_userChanNbr < 0) {
        m_frontEndType = 0;
        m_type = "Trigger";
    } else if (boardDesc.IsRepeater() && boardDesc.GetDefaultFrontendType() != 15) {
        if (m_physicalPosition == 0) {
            m_frontEndType = 14;
            m_type = "HighFreq";
            m_name = "INPUT";
            m_userChanNbr = 1;
            m_trigSrcPattern = 1;
        } else if (m_physicalPosition == 1) {
            m_frontEndType = 13;
            m_type = "Gen 14Bits DAC";
            m_name = "OUTPUT";
            m_userChanNbr = 2;
            m_trigSrcPattern = 0;
        }
    } else {
        SetFrontEndOfBoard(boardDesc);
    }
    m_dualChannelFE = chanDesc.GetDualChannelFE();
    m_reducedTo = chanDesc.GetReducedTo();
    m_single1_75VFSatAC50 = chanDesc.GetSingle1_75VFSatAC50();
    m_isNotRevA = boardDesc.GetIsNotRevA();
    m_nbrOfDataBits = static_cast<int8_t>(boardDesc.GetNbrOfDataBits());
    m_calTimeEstimate = m_frontEndType == StandardFrontEnd ? 800 : m_frontEndType == 3 ? 1100 : 3500;
    m_digSetupUser = nullptr;
    m_digSetupCal = nullptr;
    m_digSetupFCntr = nullptr;
    m_genSetupUser = nullptr;
    m_genSetupCal = nullptr;
    m_board = board;
    m_triggerDelay = chanDesc.GetTrigChannelDelay(channel);
    m_offDACScale = ChanOffDACScale;
    m_offDACCodes = ChanOffDACCodes;
    m_bandwidthLimits.clear();
    chanDesc.GetBandwidthLimits(m_bandwidthLimits);
    m_hasCalSignalInFe = chanDesc.GetHasCalSignalInFe();
    if (channel < 0) {
        chanDesc.GetFullScalesExtTrig(m_fullScales50);
        m_fullScales1M = m_fullScales50;
        m_coupling = static_cast<int8_t>(chanDesc.GetExtCoupling());
        m_dualInput = false;
        m_isDigitizer = false;
    } else {
        chanDesc.GetFullScales50(m_fullScales50);
        chanDesc.GetFullScales1M(m_fullScales1M);
        m_coupling = static_cast<int8_t>(chanDesc.GetCoupling());
        m_dualInput = chanDesc.GetDualInput();
        m_isDigitizer = true;
    }
    m_isTrigger = true;
    m_isGenerator = false;
    m_use50OhmAs1MOhmValues = m_frontEndType == StandardFrontEnd;
}

void TRcChanDesc::SetFrontEndOfBoard(const TRcDescBoardA& boardDesc)
{
    const int32_t code = boardDesc.GetDefaultFrontendType();
    constexpr auto known = static_cast<int32_t>(std::size(ChanDefaultFrontEnds));
    // Default front end 10 and codes past the table stand for an invalid one.
    const ChanDefaultFrontEnd& frontEnd = ChanDefaultFrontEnds[code >= 0 && code < known ? code : 10];
    m_frontEndType = frontEnd.type;
    m_type = frontEnd.typeName;
    if (!frontEnd.keepsPattern) {
        m_trigSrcPattern = 0;
    }
}

void TRcChanDesc::Overlay(FrontEndType kind)
{
    m_hasAnError = false;
    if (!ChanIsFrontEndKind(kind)) {
        kind = m_frontEndType;
        m_hasAnError = true;
        if (!ChanIsFrontEndKind(kind)) {
            return;
        }
    }
    TRcChanDesc overlaid = ChanPrototypes()[static_cast<std::size_t>(kind)];
    overlaid.m_userChanNbr = m_userChanNbr;
    overlaid.m_entry = m_entry;
    overlaid.m_intChanNbr = m_intChanNbr;
    overlaid.m_physicalPosition = m_physicalPosition;
    overlaid.m_trigSrcPattern = m_trigSrcPattern;
    overlaid.m_name = m_name;
    overlaid.m_hasCalSignalInFe = m_hasCalSignalInFe;
    overlaid.m_reducedTo = m_reducedTo;
    overlaid.m_single1_75VFSatAC50 = m_single1_75VFSatAC50;
    overlaid.m_isNotRevA = m_isNotRevA;
    overlaid.m_digSetupUser = m_digSetupUser;
    overlaid.m_digSetupCal = m_digSetupCal;
    overlaid.m_digSetupFCntr = m_digSetupFCntr;
    overlaid.m_genSetupUser = m_genSetupUser;
    overlaid.m_genSetupCal = m_genSetupCal;
    overlaid.m_board = m_board;
    overlaid.m_triggerDelay = m_triggerDelay;
    overlaid.m_hasAnError = m_hasAnError;
    if (m_dualInput) {
        overlaid.m_dualInput = true;
        overlaid.m_dualChannelFE = false;
    }
    // Only the limits the board offers too, in the prototype's order.
    std::erase_if(overlaid.m_bandwidthLimits, [this](MvBandWidthLimit limit) {
        return std::find(m_bandwidthLimits.begin(), m_bandwidthLimits.end(), limit) ==
               m_bandwidthLimits.end();
    });
    if (overlaid.m_nbrOfDataBits == BoardDataBits) {
        overlaid.m_nbrOfDataBits = m_nbrOfDataBits;
    }
    *this = overlaid;
}

void TRcChanDesc::SetGenSetupP(GEnChannelSetup* setup, const UTlSetupBase::Visibility& visibility)
{
    if (visibility.GetLevel() == UTlSetupBase::Visibility::Publish) {
        m_genSetupUser = setup;
    } else {
        m_genSetupCal = setup;
    }
}

void TRcChanDesc::SetDigSetupP(TRcChannelSetup* setup, const UTlSetupBase::Visibility& visibility)
{
    switch (visibility.GetLevel()) {
    case UTlSetupBase::Visibility::Publish:
        m_digSetupUser = setup;
        break;
    case UTlSetupBase::Visibility::Calibration:
        m_digSetupCal = setup;
        break;
    default:
        m_digSetupFCntr = setup;
        break;
    }
}

// Converters of 8 bits and fewer read as real numbers scale like bytes. The
// steps are exact powers of two, so a product is the scaled value itself,
// without a library call on every read.
double TRcChanDesc::GetVGain(const MvReadType& readType) const
{
    if (m_digSetupUser == nullptr) {
        return 1.0;
    }
    const double fullScale =
        DDrChanSetupA::ConvertFullScaleToVolts(m_digSetupUser->GetFullScale(UTlVar::Status::Saved));
    constexpr int32_t byteBits = 8;
    constexpr double byteStep = 0x1p-8;
    constexpr double wordStep = 0x1p-16;
    constexpr double longStep = 0x1p-32;
    switch (readType) {
    case ReadInt8:
        return fullScale * byteStep;
    case ReadInt32:
        return fullScale * longStep;
    case ReadReal64:
        return fullScale * (m_nbrOfDataBits <= byteBits ? byteStep : wordStep);
    default:
        return fullScale * wordStep;
    }
}

bool TRcChanDesc::ContainsMyTrigPattern(uint32_t pattern) const
{
    return (pattern & m_trigSrcPattern & ~ChanModuleBits) != 0;
}

double TRcChanDesc::GetAttenuation(const MvFixedFS& fullScale) const
{
    if (m_frontEndType == 6 || m_frontEndType == 14) {
        return 2.0;
    }
    if (m_frontEndType == 3) {
        return fullScale == 20 ? 2.0 : 1.0;
    }
    if (fullScale == 22 || fullScale == 24 || fullScale == 27) {
        return 10.0;
    }
    if (fullScale == 29 || fullScale == 31 || fullScale == 34) {
        return 100.0;
    }
    return 1.0;
}

int32_t TRcChanDesc::GetMezzanineAddress() const
{
    const int32_t position = m_physicalPosition;
    switch (m_frontEndType) {
    case 3:
        return m_intChanNbr * 64 + 0x800;
    case 11:
    case 12:
    case 13:
    case 19:
        return position * 32 + 0x4000;
    case 14:
    case 15:
    case 16:
        return position * 1024 + 0x4000;
    case 17:
        return position / 2 * 1024 + 0x4000;
    case 18:
        return position / 4 * 1024 + 0x4000;
    case StandardFrontEnd:
        return m_intChanNbr * 32 + 0x800;
    default:
        if (m_dualChannelFE) {
            return (position / 2 + (position % 2 != 0 ? 4 : 0)) * 32 + 0x800;
        }
        return position * 32 + 0x800;
    }
}

int32_t TRcChanDesc::GetADCAddress() const
{
    const int32_t mezzanine = GetMezzanineAddress();
    if (m_frontEndType == 17) {
        return mezzanine + m_physicalPosition % 2 * 32;
    }
    if (m_frontEndType == 18) {
        return mezzanine + m_physicalPosition % 4 * 32;
    }
    return mezzanine;
}

int32_t TRcChanDesc::GetHwFailureCode() const
{
    // A number past the eighth channel added to the code would land on codes
    // without a text or on other failures' codes (the external input's, a
    // TOR adjustment's).
    const int32_t namedChannels = MORVANE_ERROR_HW_FAILURE_CH8 - MORVANE_ERROR_HW_FAILURE;
    if (m_userChanNbr < 1 || m_userChanNbr > namedChannels) {
        return MORVANE_ERROR_HW_FAILURE;
    }
    return MORVANE_ERROR_HW_FAILURE + m_userChanNbr;
}
