#pragma once

#include <cstdint>

#include "MvReadTypes.h"
#include "TRcDescChanA.h"
#include "UTlSetupBase.h"

class GEnChannelSetup;
class TRcBoard;
class TRcChannelSetup;
class TRcDescBoardA;

// One channel of a board: an analog input, a generator output or an external
// trigger input. It carries the channel's identity (numbers, position, name,
// trigger-source bit), its front end's kind and tables, and the addresses of
// its mezzanine and converter. Built from the board descriptor and, for a
// known front-end kind, overlaid with that kind's prototype; a value, copied
// into every part that serves the channel.
class TRcChanDesc
{
public:
    // 0 a single input or the first input of a two-input front end, 1 the
    // second input, 2 a two-input front end taken as a whole.
    using Entry = int32_t;
    // 0 to 19 the front-end kinds, 10000 the standard front end, -1 none
    // named, -2 not found yet.
    using FrontEndType = int32_t;
    using FullScaleMap = TRcDescChanA::FullScaleMap;
    using BandwidthLimits = TRcDescChanA::BandwidthLimits;

    static constexpr FrontEndType NbrFrontEndKinds = 20;
    static constexpr FrontEndType StandardFrontEnd = 10000;
    // The data bits of a prototype that keeps the board's.
    static constexpr int8_t BoardDataBits = -1;

    // userBase and trigBase are the user numbers of the board's first channel
    // and first external trigger (1 and -1 for a single module). A negative
    // channel is an external trigger input.
    TRcChanDesc(const TRcDescBoardA& boardDesc, const TRcDescChanA& chanDesc, TRcBoard* board,
                int32_t channel, int32_t userBase, int32_t trigBase);
    // The same, overlaid with the prototype of a detected or known front-end
    // kind; a kind out of the table takes the one the board names and marks
    // the channel in error.
    TRcChanDesc(const TRcDescBoardA& boardDesc, const TRcDescChanA& chanDesc, TRcBoard* board,
                int32_t channel, int32_t userBase, int32_t trigBase, FrontEndType kind);
    // One input of a two-input front end.
    TRcChanDesc(const TRcChanDesc& other, Entry entry, int32_t position, int32_t intChan);
    // A front-end prototype: identity fields 0.
    TRcChanDesc(const char* type, FrontEndType frontEndType, int8_t coupling,
                const FullScaleMap& fullScales50, const FullScaleMap& fullScales1M, bool dualInput,
                bool dualChannelFE, MvBandWidthLimit reducedTo, bool single1_75VFSatAC50,
                const BandwidthLimits& bandwidthLimits, int8_t nbrDataBits, double offDACScale,
                int32_t offDACCodes, int32_t calTimeEstimate, bool isDigitizer, bool isGenerator,
                bool isTrigger);
    TRcChanDesc(const TRcChanDesc&) = default;
    TRcChanDesc& operator=(const TRcChanDesc&) = default;
    virtual ~TRcChanDesc();

    void Initialize(const TRcDescBoardA& boardDesc, const TRcDescChanA& chanDesc, TRcBoard* board,
                    int32_t channel, int32_t userBase, int32_t trigBase);

    int32_t GetUserChanNbr() const { return m_userChanNbr; }
    Entry GetEntry() const { return m_entry; }
    int32_t GetIntChanNbr() const { return m_intChanNbr; }
    int32_t GetPhysicalPosition() const { return m_physicalPosition; }
    uint32_t GetTrigSrcPattern() const { return m_trigSrcPattern; }
    const char* GetName() const { return m_name; }
    const char* GetType() const { return m_type; }
    const FullScaleMap& GetFullScales50() const { return m_fullScales50; }
    const FullScaleMap& GetFullScales1M() const { return m_fullScales1M; }
    FrontEndType GetFrontEndType() const { return m_frontEndType; }
    bool GetHasCalSignalInFe() const { return m_hasCalSignalInFe; }
    int32_t GetCoupling() const { return m_coupling; }
    bool GetDualInput() const { return m_dualInput; }
    bool GetDualChannelFE() const { return m_dualChannelFE; }
    MvBandWidthLimit GetReducedTo() const { return m_reducedTo; }
    bool GetSingle1_75VFSatAC50() const { return m_single1_75VFSatAC50; }
    const BandwidthLimits& GetBandwidthLimits() const { return m_bandwidthLimits; }
    bool GetIsNotRevA() const { return m_isNotRevA; }
    int32_t GetNbrOfDataBits() const { return m_nbrOfDataBits; }
    bool GetUse50OhmAs1MOhmValues() const { return m_use50OhmAs1MOhmValues; }
    bool GetHasAnError() const { return m_hasAnError; }
    // The self-test's code of a failure of this channel: the table names
    // channels 1 to 8 only, and a channel of a module joined behind others
    // numbers past them.
    int32_t GetHwFailureCode() const;
    double GetOffDACScale() const { return m_offDACScale; }
    int32_t GetOffDACCodes() const { return m_offDACCodes; }
    int32_t GetCalTimeEstimate() const { return m_calTimeEstimate; }
    TRcChannelSetup* GetDigSetupUserP() const { return m_digSetupUser; }
    TRcChannelSetup* GetDigSetupCalP() const { return m_digSetupCal; }
    TRcChannelSetup* GetDigSetupFCntrP() const { return m_digSetupFCntr; }
    GEnChannelSetup* GetGenSetupUserP() const { return m_genSetupUser; }
    GEnChannelSetup* GetGenSetupCalP() const { return m_genSetupCal; }
    TRcBoard* GetBoardP() const { return m_board; }
    bool GetIsDigitizer() const { return m_isDigitizer; }
    bool GetIsGenerator() const { return m_isGenerator; }
    bool GetIsTrigger() const { return m_isTrigger; }
    double GetTriggerDelay() const { return m_triggerDelay; }

    // Where the channel control keeps the digitizer setup of a visibility:
    // the user's, the calibration's, or (any other) the frequency counter's.
    void SetDigSetupP(TRcChannelSetup* setup, const UTlSetupBase::Visibility& visibility);
    // The user setup when published, else the calibration setup.
    void SetGenSetupP(GEnChannelSetup* setup, const UTlSetupBase::Visibility& visibility);

    bool GetHas700MHzBWAt100V() const { return m_frontEndType != 4; }
    // Whether the pattern names this channel, the module bits aside.
    bool ContainsMyTrigPattern(uint32_t pattern) const;
    double GetAttenuation(const MvFixedFS& fullScale) const;
    // Volts per code of data read as that type: the full scale of the user's
    // setup as last loaded over the codes of the type, 1 without a setup.
    double GetVGain(const MvReadType& readType) const;
    // Register offsets of the channel's front end and converter on the board.
    int32_t GetMezzanineAddress() const;
    int32_t GetADCAddress() const;

private:
    // Takes the front-end kind of the board's default front end.
    void SetFrontEndOfBoard(const TRcDescBoardA& boardDesc);
    void Overlay(FrontEndType kind);

    int32_t m_userChanNbr = 0;
    Entry m_entry = 0;
    int32_t m_intChanNbr = 0;
    int32_t m_physicalPosition = 0;
    // One bit per trigger source; bits 16 to 20 hold the module's index in
    // its instrument.
    uint32_t m_trigSrcPattern = 0;
    const char* m_name = "";
    const char* m_type = "";
    FrontEndType m_frontEndType = 0;
    bool m_hasCalSignalInFe = false;
    int8_t m_coupling = 0;
    FullScaleMap m_fullScales50;
    FullScaleMap m_fullScales1M;
    BandwidthLimits m_bandwidthLimits;
    bool m_dualInput = false;
    bool m_dualChannelFE = false;
    MvBandWidthLimit m_reducedTo = 0;
    bool m_single1_75VFSatAC50 = false;
    bool m_isNotRevA = false;
    int8_t m_nbrOfDataBits = 0;
    bool m_use50OhmAs1MOhmValues = false;
    bool m_hasAnError = false;
    double m_offDACScale = 0.0;
    int32_t m_offDACCodes = 0;
    int32_t m_calTimeEstimate = 0;
    TRcChannelSetup* m_digSetupUser = nullptr;
    TRcChannelSetup* m_digSetupCal = nullptr;
    TRcChannelSetup* m_digSetupFCntr = nullptr;
    GEnChannelSetup* m_genSetupUser = nullptr;
    GEnChannelSetup* m_genSetupCal = nullptr;
    TRcBoard* m_board = nullptr;
    bool m_isDigitizer = false;
    bool m_isGenerator = false;
    bool m_isTrigger = false;
    double m_triggerDelay = 0.0;
};
