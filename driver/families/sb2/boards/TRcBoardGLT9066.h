#pragma once

#include "DDrDevProgress.h"
#include "TRcBoardCalAccessors.h"
#include "TRcBoardZkbus2.h"
#include "TRcCalDescKX858.h"
#include "TRcSb2CalTestReads.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DDrFpgaFirmwareGltComm;
class DDrFpgaFirmwareGltProc;
class DDrLogicDevEEPROM_SPI_GLT;
class DDrLogicDevFlashFPGA;
class DDrLogicDevFlashRegisters;
class DDrLogicDevFlashStorage;
class DDrLogicDevFpgaGltComm;
class DDrLogicDevFpgaGltProc;
class DDrPartIO;
class GEnCaliber;
class GEnFpgaCntrl;
class HW_ListExec;
class TRcBoardReadPCI;
class TRcCalAdcMap;
class TRcCalDelayMap;
class TRcCalibratorLikeKX858;
class TRcCalibratorMeasuresA;
class TRcCalibratorOffsetRelAndGain;
class TRcCalibratorSampEffFir;
struct TRcChanConf;
class TRcChannelCntrlA;
class TRcChannelCntrlLikeFRT1066;
class TRcIoRocket;
class TRcMezzIOCntrl;
class TRcTimebaseCntrlLikeGLT;

// The board of one module of the mezzanine-based GLT9066 family on the
// second synchronisation bus: a processing and a communication FPGA (the
// latter drives the DDR2 memory), a mezzanine I/O part, front ends that may
// be QW1066 mezzanines, an on-board flash of FPGA images and data zones and
// a second SPI EEPROM of look-up tables, polynomials and the board
// calibration. It composes its parts from the descriptor, initialises the
// FPGAs, loads and runs the three acquisition engines (QW1066 mezzanine,
// internal FPGA memory, DDR2 FPGA memory), and answers calibration, the
// generator hooks of the generator board built on it and the service
// access to its logic devices.
class TRcBoardGLT9066 : public TRcBoardCalAccessors<TRcBoardZkbus2>
{
public:
    static constexpr int32_t MaxDigChannels = 8;
    static constexpr uint32_t DeviceInitValue = 0x304;
    // The combination of the boards whose channel 0 is a QW1066 mezzanine.
    static constexpr int32_t CombinationQW1066 = 17;
    // The ClearADC edges in the first front end's main status word.
    static constexpr uint32_t ClearAdcRising = 0x00010000;
    static constexpr uint32_t ClearAdcFalling = 0x00020000;
    static constexpr uint32_t ClearAdcEdges = ClearAdcRising | ClearAdcFalling;
    // Configurations per FPGA in the FPGA flash, user zones of the data
    // flash, and a simulated zone's size in words.
    static constexpr int32_t FlashConfigurations = 7;
    static constexpr int32_t DataFlashZones = 2;
    static constexpr int32_t SimulatedZoneWords = 4096;
    static constexpr int32_t LookUpTableValues = 1024;
    static constexpr int32_t FirValues = 164;
    static constexpr int32_t DelayValues = 4;

    // Clock-manager modes of both FPGAs.
    using DcmMode = uint32_t;
    static constexpr DcmMode DcmNormal = 1;
    static constexpr DcmMode DcmMezzIOClock = 2;

    // The readers the board makes for the FPGA memories and the QW1066
    // mezzanine; their family enters the maker when the library loads.
    enum class ReaderKind : int32_t
    {
        Glt9066 = 0,
        QW1066Fifo = 1,
        QW1066Tor = 2,
    };
    using ReaderMaker = std::unique_ptr<TRcBoardRead> (*)(ReaderKind kind, TRcBoardGLT9066& board,
                                                          TRcDigitizerCntrlA* digitizer);
    // Returns the maker it replaces.
    static ReaderMaker SetReaderMaker(ReaderMaker maker);

    TRcBoardGLT9066(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TRcBoardGLT9066() override;

    static DDrBoard* Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);

    // Refuses a descriptor whose counts reach past the board's parts before
    // it makes any.
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    DDrStatus Clean_Child() override;
    using TRcBoardZkbus2::Init_Child;
    DDrStatus Init_Child(const TRcInstrSetup& setup, bool forceFpga) override;
    using TRcBoardZkbus2::Reset;
    DDrStatus Reset(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type) override;
    DDrStatus InitFlash(bool* done) override;
    DDrStatus RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM() override;
    // Appends the FPGA reset and the clock managers' set-up in the mode.
    DDrStatus InitFPGAs(HW_ListExec& list, DcmMode mode);
    DDrStatus CheckFPGAs();
    DDrStatus ConfigureDDr2();

    // Acquisition loading and control.
    DDrStatus AcqRunning(bool* running) override;
    DDrStatus AcqStop() override;
    DDrStatus AcqForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags) override;
    // A simulated device's failed lock changes the state all the same.
    DDrStatus AcqLock() override;
    DDrStatus AcqUnlock() override;
    bool AcqIsLocked() override { return m_acqLocked; }
    DDrStatus LoadFullBefore() override;
    DDrStatus LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                       const TRcBoardDelay* delay, AfterLoadType* afterLoad) override;
    DDrStatus LoadFullStart() override;
    DDrStatus LoadPartialAndStart(const TRcAcqSetup& acq) override;
    DDrStatus WaitForAcquisitionEnd(const TRcAcqSetup& acq, int32_t timeoutMs) override;
    DDrStatus MezzIOGenChange(const TRcInstrSetup* setup) override;
    DDrStatus SetOdlTxDataRateRegister(const TRcSupportSetup::OdlTxBitRateType& rate) override;
    // Lets every part code the setup; the caller loads "FullSetup".
    virtual DDrStatus AcqPrepareAll(DDrSettlingTime& settling, const TRcInstrSetup* setup,
                                    TRcBoardConfA* conf, const TRcBoardDelay* delay);

    virtual DDrStatus QW1066LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                                     const TRcBoardDelay* delay);
    virtual DDrStatus QW1066LoadPartialAndStart(const TRcAcqSetup& acq);
    virtual DDrStatus FpgaIntLoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                                      const TRcBoardDelay* delay);
    // The internal-FPGA and DDR2 partial starts first flush or prepare the
    // memory; recordsLost tells whether the module took that preparation or
    // its start, after which its memory no longer holds the records of the
    // acquisition before.
    virtual DDrStatus FpgaIntLoadPartialAndStart(const TRcAcqSetup& acq, bool* recordsLost = nullptr);
    virtual DDrStatus FpgaDDr2LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                                       const TRcBoardDelay* delay);
    virtual DDrStatus FpgaDDr2LoadPartialAndStart(const TRcAcqSetup& acq, bool* recordsLost = nullptr);
    virtual DDrStatus FpgaLoadFullStart();
    DDrStatus QW1066ForceTrig(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags);
    DDrStatus QW1066Stop();
    DDrStatus QW1066Running(bool* running);
    DDrStatus FpgaIntForceTrig(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags);
    DDrStatus FpgaIntStop();
    DDrStatus FpgaIntRunning(bool* running);
    DDrStatus FpgaDDr2Stop();
    DDrStatus FpgaDDr2IsRunning(bool* running);
    DDrStatus FpgaDDr2PrepareRead(const TRcChanDesc& channel, int64_t start);
    DDrStatus FpgaDDr2CloseRead(const TRcChanDesc& channel);

    // Accessors.
    TRcTriggerCntrlA* GetTrigCntrl() const override { return m_trigger.get(); }
    TRcSupportCntrl* GetSupportCntrl() const override { return m_support.get(); }
    TRcTimebaseCntrlA* GetTimebaseCntrl() const override;
    TRcChannelCntrlA* GetChannelCntrl(int32_t index) const override;
    TRcLUVCntrl* GetLUVCntrl() const override { return m_luv.get(); }
    TRcDigitizerCntrlA* GetDigCntrl(int32_t index) const override;
    TRcBoardRead* GetBoardReadP(const TRcAcqSetup* acq) override;
    const TRcCalibratorTDCFenS863* GetCalTdc() const override;
    double GetTDCTimePerBin(double sampleRate) const override;
    bool IsZKBUSCompatibleWith(const TRcBoard* other) const override;
    DDrStatus ResetTimeStamps() override;
    void SetInstrP(TRcInstr* instrument) override;
    // False allows DMA.
    void SetDMAPermission(bool dmaOff) override;
    double GetCalTimeEstimateFactor() const override;
    TRcCalAdcMap* GetCalAdc() const override { return m_adcMap.get(); }
    DDrFpgaFirmwareGltProc* GetFirmwareProcP() const;
    DDrFpgaFirmwareGltComm* GetFirmwareCommP() const;
    DDrLogicDevFpgaGltComm* GetFpgaComm() const { return m_commFpga; }
    TRcMezzIOCntrl* GetMezzIOCntrl() const { return m_mezzIO.get(); }
    DDrLogicDevEEPROM_SPI_GLT* GetAdditionalEeprom() const { return m_eeprom.get(); }
    DDrLogicDevFlashFPGA* GetFpgaFlash() const { return m_fpgaFlash.get(); }
    DDrLogicDevFlashStorage* GetDataFlash() const { return m_dataFlash.get(); }
    TRcCalibratorMeasuresA* GetMeasures() const { return m_measures.get(); }
    TRcCalibratorLikeKX858* GetCalibrator() const { return m_calibrator.get(); }
    const TRcCalDescKX858& GetCalDesc() const { return m_calDesc; }
    GEnCaliber& GetCaliber() const { return *m_caliber; }
    // Null outside creation.
    GEnFpgaCntrl* GetGenFpgaCntrl() const { return m_genFpga.get(); }
    DcmMode GetDcmMode() const { return m_dcmMode; }

    // Generator hooks, for the generator board built on this one.
    virtual DDrStatus ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrSettlingTime ConfigureForGenSetup(HW_ListExec* list, TRcInstrSetup& setup,
                                                 TRcBoardConfA* conf);
    virtual DDrSettlingTime ConfigureForGenReload(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrStatus ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrStatus ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrStatus MezzIODeviceIO(DDrPartIO& request);
    // Copies the set; hands its DDR2 entries to the generator FPGA control
    // and the communication FPGA only when they differ from the board's.
    void SetCaliber(const GEnCaliber& caliber);

    // Look-up polynomials of the second EEPROM: direction 1 writes, any
    // other reads.
    DDrStatus ReadWriteLookUpPolynom(int32_t index, int32_t direction, int32_t ignored, float* values,
                                     int32_t count);
    DDrStatus ConfigLogicDevice(const DDrLogicDevId& id, const char* fileName, int32_t mode) override;
    int32_t GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel, const char* query,
                              void* out) override;

    // Calibration.
    DDrStatus Calibrate_Child(const TRcCalFlags& flags, TRcBoardConfA* conf, bool& done) override;
    DDrStatus TestCalCurve(const TRcChanDesc& channel, int32_t mode, int32_t value3, double value4,
                           int32_t value5, int32_t value6, int32_t combination1, int32_t combination2,
                           int32_t p9, double p10, int32_t value11, int32_t value12, int32_t p13, double p14,
                           double p15, double* outA, double* outB) override;
    DDrStatus TestCalParam(const TRcChanDesc& channel, int32_t param, MvFixedFS fullScale, double value4,
                           MvBandWidthLimit bandwidth, int32_t p6, int32_t combination1, int32_t combination2,
                           int32_t adc, double interval, int32_t p11, int32_t p12, int32_t* out,
                           double* outValue) override;
    DDrStatus CalSaveToEeprom(TRcBoardConfA* conf, const TRcCalFlags& flags, DDrStatus& status) override;
    DDrStatus CalLoadFromEeprom(TRcBoardConfA* conf, const TRcCalFlags& flags, TRcCalStatus& status) override;
    // The board's calibration in the second EEPROM: the user settings' ADC
    // values of each digital channel, each generator channel's DMY and DAC
    // values and the two DDR2 memories' delays. Status codes.
    int32_t SaveCaliberToEeprom2(TRcBoardConfA* conf);
    int32_t LoadCaliberFromEeprom2(TRcBoardConfA* conf);
    DDrStatus TestDDrMemory(const char* name, int32_t pass, int32_t offset1, int32_t offset2,
                            int32_t* result1, int32_t* result2) override;
    DDrStatus WriteLookUpTable(int32_t adc, double value, int32_t target, int32_t count,
                               const int32_t* data) override;
    DDrStatus LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count, int32_t* data,
                            int32_t write, int32_t space, bool flag) override;

protected:
    // The clock managers count as unset: the next change of the mezzanine's
    // clock sets them (and the DDR2 after them) whatever mode it asks.
    void ForgetDcmMode() { m_dcmMode = 0; }
    // One calibration of the request's type on the family calibrator.
    virtual DDrStatus CalibrateByType(const TRcCalFlags& flags, TRcBoardConfA* conf, double temperature,
                                      TRcCalStatus& calStatus);

private:
    bool CountsFitTheParts() const;
    void MakeChannelControls(int32_t value1, int32_t value2);
    void MakeDigitizerControls();
    void MakeTriggerControl(int32_t value1, int32_t value2);
    void MakeReaders();
    void AddPartsToLoadLists(HW_Control& control);
    DDrStatus InitBoard(const char* name, const TRcInstrSetup& setup);
    DDrStatus InitGlt(HW_ListExec& list);
    void ForEachConverter(const TRcInstrSetup& setup, const TRcBoardConfA& conf,
                          const std::function<void(const TRcChanConf&, int32_t)>& visit) const;
    DDrStatus LoadQW1066LookUp(const TRcInstrSetup& setup, const TRcBoardConfA& conf);
    DDrStatus LoadTOR866LookUp(const TRcInstrSetup& setup, const TRcBoardConfA& conf);
    TRcChannelCntrlLikeFRT1066* FirstFrontEndFRT1066() const;
    // The ClearADC edges of the first front end, checked against the
    // condition on a real device only; statuses stay as they are.
    void CheckClearAdc(bool (*holds)(uint32_t edges), const char* condition, int line, const char* message,
                       bool& once);
    DDrStatus RunProcDDr2(const char* name, bool stop);
    // The partial reload and start once the memory is prepared (or has no
    // firmware to prepare it), merged into the preparation's status.
    DDrStatus StartPrepared(const TRcAcqSetup& acq, DDrStatus prepared, bool* recordsLost);
    int32_t GenHookCount() const;
    const TRcInstrSetup* UserSetup() const;
    bool ExternalClockInUse() const;
    TRcCalibratorOffsetRelAndGain* UserAdcEntry(int32_t index, const TRcBoardConfA* conf) const;
    TRcSb2CalTestReads::Parts CalTestParts();
    DDrStatus DataFlashIO(const DDrLogicDevId& id, int32_t address, uint32_t count, int32_t* data,
                          int32_t write, int32_t space);
    DDrStatus ReadDDr2OfAdc(int32_t adc, uint32_t count, int32_t* data);
    DDrStatus LoadMezzanineValues(const DDrLogicDevId& id, int32_t address, uint32_t count, int32_t* data,
                                  int32_t write, int32_t space);

    std::unique_ptr<GEnCaliber> m_caliber;
    std::unique_ptr<GEnFpgaCntrl> m_genFpga;
    TRcCalDescKX858 m_calDesc;
    bool m_acqLocked = false;
    std::unique_ptr<TRcCalibratorMeasuresA> m_measures;
    std::unique_ptr<DDrLogicDevEEPROM_SPI_GLT> m_eeprom;
    std::unique_ptr<TRcCalibratorLikeKX858> m_calibrator;
    std::unique_ptr<TRcCalAdcMap> m_adcMap;
    std::unique_ptr<TRcCalDelayMap> m_delayMap;
    std::unique_ptr<TRcCalibratorSampEffFir> m_sampEffFir;
    std::unique_ptr<TRcMezzIOCntrl> m_mezzIO;
    DDrDevProgress m_flashProgress;
    DcmMode m_dcmMode = 0;
    std::unique_ptr<TRcSupportCntrl> m_support;
    std::vector<std::unique_ptr<TRcDigitizerCntrlA>> m_digitizers;
    std::unique_ptr<TRcTimebaseCntrlLikeGLT> m_timebase;
    std::unique_ptr<TRcLUVCntrl> m_luv;
    std::array<std::unique_ptr<TRcChannelCntrlA>, MaxDigChannels> m_channels;
    std::unique_ptr<TRcChanDesc> m_trigIn;
    std::unique_ptr<TRcChanDesc> m_trigIn2;
    std::unique_ptr<TRcTriggerCntrlA> m_trigger;
    std::unique_ptr<TRcBoardReadPCI> m_pciReader;
    std::unique_ptr<DDrLogicDevFlashRegisters> m_flashRegisters;
    std::unique_ptr<DDrLogicDevFlashFPGA> m_fpgaFlash;
    std::unique_ptr<DDrLogicDevFlashStorage> m_dataFlash;
    std::unique_ptr<TRcIoRocket> m_rocketIo;
    std::unique_ptr<TRcBoardRead> m_glt9066Reader;
    std::unique_ptr<TRcBoardRead> m_qw1066FifoReader;
    std::unique_ptr<TRcBoardRead> m_qw1066TorReader;
    DDrLogicDevFpgaGltProc* m_procFpga = nullptr;
    DDrLogicDevFpgaGltComm* m_commFpga = nullptr;
    bool m_onceBeforeStart = true;
    bool m_onceAfterStart = true;
    bool m_oncePolling = true;
    bool m_onceAfterStop = true;
};
