#pragma once

#include "MvStatusCodes.h"
#include "TRcBoardZkbus1.h"
#include "TRcCalPartList.h"
#include "TRcCalibratorDelay.h"
#include "TRcCalibratorTDC.h"
#include "TRcCalibratorTDCResynch.h"
#include "TestCalDesc.h"
#include "TestRcBoardSlots.h"

#include <functional>
#include <memory>
#include <vector>

class TRcBoardReadPCI;
class TRcCalAdcMap;
class TRcCalDelayMap;
class TRcCalFlags;
class TRcCalibratorMeasuresChar;
class TestMeanCalPart;
class TestTdcCalPart;
class TRcChannelCntrlA;
class TRcLUVCntrl;
class TRcSupportCntrl;
class TRcTriggerCntrlStd;
class TestTimebaseCntrl;
class TestTor366DigCntrl;

// The board of the test family's "KX823" on the sync-bus-1 base: the board
// parts' real channel controls (Jib368 front ends), standard trigger
// control, support control and path selector, a timebase control with
// nothing of a family's own, and one digitizer controller over a real
// TOR366 per channel. A full load configures the controllers from the
// setup and puts it on the simulated inputs.
class TestKX823Board : public TestRcBoardSlots<TRcBoardZkbus1>
{
public:
    TestKX823Board(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TestKX823Board() override;

    static DDrBoard* Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    // When set, the board refuses its creation (unsupported device) after
    // the sync-bus-1 base has registered its attributes in the instrument.
    static inline bool refuseCreation = false;

    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    TRcTriggerCntrlA* GetTrigCntrl() const override;
    TRcSupportCntrl* GetSupportCntrl() const override { return m_support.get(); }
    TRcTimebaseCntrlA* GetTimebaseCntrl() const override;
    TRcChannelCntrlA* GetChannelCntrl(int32_t index) const override;
    TRcLUVCntrl* GetLUVCntrl() const override { return m_luv.get(); }
    TRcDigitizerCntrlA* GetDigCntrl(int32_t index) const override;
    TRcBoardRead* GetBoardReadP(const TRcAcqSetup* acq) override;
    // A test's calibration of the board when set, else the board's own: a
    // sequence of one step per channel, each measuring the channel's mean
    // code through the measurement service.
    DDrStatus Calibrate_Child(const TRcCalFlags& flags, TRcBoardConfA* conf, bool& changed) override;
    std::function<DDrStatus(const TRcCalFlags& flags, bool& changed)> calibration;
    void SetInstrP(TRcInstr* instrument) override;
    const TestMeanCalPart& GetMeanPart(int32_t channel) const
    {
        return *m_meanParts.at(static_cast<size_t>(channel));
    }
    // The module's serial number, the blocks of its mean parts, then the
    // board parts' blocks when they calibrate.
    DDrStatus CalSaveToBuffer(TRcCalBinFileBufferOut& buffer) override;
    DDrStatus CalLoadFromBuffer(TRcCalBinFileBufferIn& buffer) override;
    // Called, when set, once the board has taken the means from a buffer
    // (a test's failure part way through a load).
    std::function<void()> afterMeansLoaded;
    DDrStatus LoadFullStart() override;
    DDrStatus LoadPartialAndStart(const TRcAcqSetup& acq) override;
    DDrStatus LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                       const TRcBoardDelay* delay, TRcBoard::AfterLoadType* afterLoad) override;

    // Writes down the arguments from the selector on, answers 7 and 0.25 and
    // the status a test sets (not supported, as the family's default board).
    DDrStatus TestCalParam(const TRcChanDesc& channel, int32_t kind, MvFixedFS fullScale, double value4,
                           MvBandWidthLimit bandwidth, int32_t value6, int32_t combination1,
                           int32_t combination2, int32_t adc, double interval, int32_t value11,
                           int32_t value12, int32_t* out, double* outValue) override;
    std::vector<int32_t> calParamArgs;
    std::vector<double> calParamReals;
    int32_t calParamAnswer = MORVANE_ERROR_NOT_SUPPORTED;

    // The board's TDC code of a segment; a test's plant answers it when set.
    int32_t ReadTDCValue(int32_t segment) override;

    // The serial number the last calibration file gave; 0 before.
    int32_t GetLoadedCalSerial() const { return m_loadedCalSerial; }
    TestTor366DigCntrl& GetTor366Cntrl(int32_t index) const
    {
        return *m_digitizers.at(static_cast<size_t>(index));
    }

    std::function<int32_t(int32_t segment)> tdcPlant;

    // Set by a test whose calibration runs the board's parts: the
    // calibration file then holds their blocks after the serial number, and
    // the trigger parameters of the test interface come from the channels'
    // controls.
    bool calibratesParts = false;

    // Puts a delay map on the board's delay constants set in its calibration
    // parts, for a test whose calibration runs it; the test interface's
    // parameter 4 then reads the map (the converter in the last argument
    // before the outputs). The board has no delay map before.
    TRcCalDelayMap& ListDelayMap(TRcCalibratorDelay::CalConstants set);
    // Puts a TDC part of the set, with a resynchronisation map of the resync
    // set on its time per code, on the board's calibration parts for a test
    // whose calibration runs them; their codes are the board's TDC reads.
    // The board has neither before.
    TestTdcCalPart& ListTdc(TRcCalibratorTDC::CalConstants set,
                            TRcCalibratorTDCResynch::CalConstants resyncSet);

    // Whether the armed acquisition still runs; a test's plant answers it
    // when set, with acqRunningStatus (a read's failure, say), else it never
    // runs.
    DDrStatus AcqRunning(bool* running) override;
    std::function<bool()> acqRunningPlant;
    DDrStatus acqRunningStatus;

    // The stops of the acquisition the board was sent.
    DDrStatus AcqStop() override;
    int32_t acqStops = 0;

private:
    void RemoveTdc();

    TestCalDesc m_calDesc;
    std::vector<std::unique_ptr<TRcChanDesc>> m_chanDescs;
    std::unique_ptr<TRcChanDesc> m_trigIn;
    std::unique_ptr<TRcChanDesc> m_trigIn2;
    std::unique_ptr<TRcCalAdcMap> m_adcMap;
    std::unique_ptr<TRcCalDelayMap> m_delayMap;
    std::unique_ptr<TestTdcCalPart> m_tdcPart;
    std::vector<std::unique_ptr<TRcChannelCntrlA>> m_channels;
    std::unique_ptr<TRcTriggerCntrlStd> m_trigger;
    std::unique_ptr<TRcSupportCntrl> m_support;
    std::unique_ptr<TRcLUVCntrl> m_luv;
    std::unique_ptr<TestTimebaseCntrl> m_timebase;
    std::vector<std::unique_ptr<TestTor366DigCntrl>> m_digitizers;
    std::unique_ptr<TRcBoardReadPCI> m_reader;
    std::vector<std::unique_ptr<TestMeanCalPart>> m_meanParts;
    TRcCalPartList m_meanPartList;
    std::unique_ptr<TRcCalibratorMeasuresChar> m_measures;
    int32_t m_loadedCalSerial = 0;
};
