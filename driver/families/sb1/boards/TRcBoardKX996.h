#pragma once

#include <array>
#include <memory>
#include <vector>

#include "TRcBoardSb1.h"
#include "TRcCalDescKX996.h"

class TRcBoardReadPCI;
class TRcCalibratorLikeKX996;
class TRcCalibratorMeasuresShort;
class TRcChanDesc;
class TRcChannelCntrlA;
class TRcDigitizerCntrlLikeKX996;
class TRcLUVCntrl;
class TRcSupportCntrl;
class TRcTimebaseCntrlLikeKX996;
class TRcTriggerCntrlStd;

// The board of a KX996-family module (board types -3 and -4) on sync bus 1:
// its parts are fixed for the family, one calibrator calibrates it, its
// digitizers ask their FPGAs for the pipeline delay before the delay and
// trigger counts are computed, and boards after revision A reset their
// clocks in a sequence of their own before every full load.
class TRcBoardKX996 : public TRcBoardSb1
{
public:
    static constexpr int32_t MaxChannels = MaxChannelCntrls;
    static constexpr int32_t MaxAdcs = 8;
    // The calibrator's code range, 2 to the power of the data bits, is
    // taken as a signed 32-bit count of codes.
    static constexpr int32_t MaxDataBits = 30;
    static constexpr uint32_t InitializeValue = 0x304;

    TRcBoardKX996(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TRcBoardKX996() override;

    // The maker the family enters in the board factory.
    static DDrBoard* Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);

    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    DDrStatus Calibrate_Child(const TRcCalFlags& flags, TRcBoardConfA* conf, bool& changed) override;
    DDrStatus CalLoadFromBuffer(TRcCalBinFileBufferIn& buffer) override;
    DDrStatus CalSaveToBuffer(TRcCalBinFileBufferOut& buffer) override;
    int64_t GetLastCalTimeStamp(const TRcChanConf&) const override { return 0; }
    std::string GetLastCalTimeStampString(const TRcChanConf&) const override { return {}; }
    double GetLastCalTemperature(const TRcChanConf&) const override { return 0.0; }
    double GetTDCTimePerBin(double sampleRate) const override;
    TRcTriggerCntrlA* GetTrigCntrl() const override;
    TRcSupportCntrl* GetSupportCntrl() const override { return m_support.get(); }
    TRcTimebaseCntrlA* GetTimebaseCntrl() const override;
    TRcLUVCntrl* GetLUVCntrl() const override { return m_luv.get(); }
    TRcBoardRead* GetBoardReadP(const TRcAcqSetup* acq) override;
    bool IsZKBUSCompatibleWith(const TRcBoard* other) const override;
    DDrStatus LoadFullBefore() override;
    DDrStatus LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                       const TRcBoardDelay* delay, AfterLoadType* afterLoad) override;
    void SetInstrP(TRcInstr* instrument) override;
    DDrStatus TestCalCurve(const TRcChanDesc& channel, int32_t kind, int32_t value3, double value4,
                           int32_t value5, int32_t value6, int32_t combination1, int32_t combination2,
                           int32_t index, double interval, int32_t value11, int32_t value12, int32_t count,
                           double start, double end, double* x, double* y) override;
    DDrStatus TestCalParam(const TRcChanDesc& channel, int32_t kind, MvFixedFS fullScale, double value4,
                           MvBandWidthLimit bandwidth, int32_t value6, int32_t combination1,
                           int32_t combination2, int32_t adc, double interval, int32_t value11,
                           int32_t value12, int32_t* out, double* outValue) override;
    DDrStatus WaitForAcquisitionEnd(const TRcAcqSetup& acq, int32_t timeoutMs) override;
    double GetCalTimeEstimateFactor() const override;
    TRcDigitizerCntrlA* GetDigCntrl(int32_t index) const override;

    // Asks digitizer 0 for its pipeline delay and has the board
    // configuration compute the delays and trigger counts from it; the
    // status of the pipeline's read.
    virtual DDrStatus PrepareDelayCalibration(const TRcInstrSetup& setup, TRcBoardConfA* conf);
    // Every part codes the setup into its registers and adds the settling
    // time it asks for; the status of the digitizer FPGAs' loads and reads
    // the delay is computed from.
    virtual DDrStatus AcqPrepareAll(DDrSettlingTime& settling, TRcInstrSetup& setup, TRcBoardConfA& conf,
                                    const TRcBoardDelay* delay);

    // The clock-reset sequence of the boards after revision A.
    DDrStatus Config996RevD();

    const TRcCalDescKX996& GetCalDesc() const { return m_calDesc; }
    TRcCalibratorLikeKX996* GetCalibrator() const { return m_calibrator.get(); }
    TRcCalibratorMeasuresShort* GetCalMeasures() const { return m_calMeasures.get(); }

private:
    // The KX996 timebase control, null when the board has none of that kind.
    TRcTimebaseCntrlLikeKX996* TimebaseLikeKX996() const;
    DDrStatus LoadRaising(DDrStatus& status, const char* listName);

    TRcCalDescKX996 m_calDesc;
    std::unique_ptr<TRcCalibratorLikeKX996> m_calibrator;
    std::unique_ptr<TRcCalibratorMeasuresShort> m_calMeasures;
    std::unique_ptr<TRcSupportCntrl> m_support;
    std::vector<std::unique_ptr<TRcDigitizerCntrlLikeKX996>> m_digitizers;
    std::unique_ptr<TRcTimebaseCntrlLikeKX996> m_timebase;
    std::unique_ptr<TRcLUVCntrl> m_luv;
    std::unique_ptr<TRcTriggerCntrlStd> m_trigger;
    std::unique_ptr<TRcBoardReadPCI> m_reader;
    std::unique_ptr<TRcChanDesc> m_trigIn;
    std::unique_ptr<TRcChanDesc> m_trigIn2;
};
