#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DDrBoard.h"
#include "DTmCaliberSine.h"
#include "DTmCaliberTDC.h"
#include "MvAcqStatus.h"

class DDrCalFlags;
class DDrInstrMutex;
class DTmCalibratorMeasures;
class DTmCalibratorSine;
class DTmCalibratorTDC;
class DTmChannelCntrlStd;
class DTmDesc;
class DTmMemoryCntrlTDC;
class DTmOperationCntrlTDC;
class DTmParametersTDC;
class DTmReadoutTDC;
class DTmSupportCntrlStd;
struct DTmHit;
struct DTmRamp;
struct DTmSample;
struct DTmSine;

// The board of one time-to-digital converter module (JR596, JR576, JR598):
// it owns the module's part controls, keeps its operating state and offers
// one operation per hardware action, each checked against the state.
class DTmBoardTDC : public DDrBoard
{
public:
    enum DTmBoardState : int32_t
    {
        StateOff = 0,
        StateLogicPresent = 1,
        StateInitialised = 2,
        StatePrepared = 3,
        StateStarted = 4,
        StateArmed = 5,
        StateBankReady = 6
    };
    enum Operation : int32_t
    {
        OpPrepare,
        OpStart,
        OpRearm,
        OpUnarm,
        OpStop,
        OpForceTrigger,
        OpRead,
        OpSetCaliber,
        OpSelfCheck,
        OpSetLED,
        OpQuery,
        OpWait,
        OpConfigLogic,
        NbrOperations
    };
    static constexpr int32_t NbrStates = 7;
    static constexpr int32_t DefaultCaliberCode = 2047;
    static constexpr uint32_t InterruptRegister = 0x304;
    static constexpr uint32_t LogicWindowAddress = 0xC00;
    static constexpr uint32_t LogicConfiguredBit = 1u << 18;

    DTmBoardTDC(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~DTmBoardTDC() override;

    // The maker the family enters in the board factory.
    static DDrBoard* Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);

    bool ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options) override;
    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    int32_t GetZKBusType() const override { return 0; }
    int32_t GetMaxNbrZkbusModules() const override { return 1; }
    DDrStatus Init_Child(bool reload) override;
    DDrStatus PowerDevice(bool on) override;

    DDrStatus Reset() { return DDrStatus(); }
    void SetDirty() {}

    DDrStatus ConfigLogicDevice(const char* device, const char* file, int32_t flags);
    DDrStatus Prepare(const DTmParametersTDC& parameters);
    DDrStatus Start();
    DDrStatus Rearm();
    DDrStatus Unarm();
    DDrStatus Stop();
    DDrStatus AcqForceTrigger();
    DDrStatus AcqLock();
    DDrStatus AcqUnlock();
    DDrStatus GetAcqMode(uint32_t* mode);
    DDrStatus GetAcqState(MvAcqStatus* state, bool* locked);
    // Gives up the instrument's lock (when given) for the blocking wait.
    DDrStatus WaitForEndOfAcq(DDrInstrMutex* mutex, DTmBoardState* state, uint32_t timeoutMs);
    DDrStatus TestForEndOfAcq(DTmBoardState* state);

    // count: in, the room in units of granularity bytes; out, the units read.
    DDrStatus ReadData(uint32_t* destination, uint32_t* count, uint32_t granularity, uint32_t* flags);
    // The typed reads: count in and out in records; the records are decoded
    // field by field from the module's little-endian words.
    DDrStatus ReadSines(DTmSine* sines, uint32_t* count, uint32_t* flags = nullptr);
    DDrStatus ReadSamples(DTmSample* samples, uint32_t* count, uint32_t* flags = nullptr);
    DDrStatus ReadRamps(DTmRamp* ramps, uint32_t* count, uint32_t* flags = nullptr);
    DDrStatus ReadHits(DTmHit* hits, uint32_t* count, uint32_t* flags = nullptr);

    DDrStatus SetCaliber(const DTmCaliberTDC& caliber);
    // The calibration of the model (ramps on JR596 and JR576, sines on
    // JR598) from the parameters of the instrument; the calibers it finds
    // replace the board's only when it succeeds.
    DDrStatus Calibrate(const DTmParametersTDC& parameters, const DDrCalFlags& flags,
                        DDrCalProgress& progress, UTlLogFile& log);
    DDrStatus ReadTemperature(int32_t sensor, double* celsius);
    DDrStatus GetVersion(int32_t item, uint32_t* value);
    DDrStatus SetLEDColor(int32_t color);
    DDrStatus SelfCheck();
    DDrStatus GetInfo(const char* name, void* value);

    bool AcqIsLocked() const { return m_acqLocked; }
    bool FpgaWasLoaded() const { return m_fpgaLoaded; }
    DTmBoardState GetState() const { return m_state; }
    const DTmDesc* GetDTmDesc() const { return m_desc; }
    const DTmCaliberTDC& GetCaliber() const { return m_caliber; }
    const DTmCaliberSine& GetCaliberSine() const { return m_caliberSine; }
    DTmOperationCntrlTDC* GetOperationCntrl() const { return m_operation.get(); }
    DTmSupportCntrlStd* GetSupportCntrl() const { return m_support.get(); }
    DTmChannelCntrlStd* GetChannelCntrl() const { return m_channel.get(); }
    DTmMemoryCntrlTDC* GetMemoryCntrl() const { return m_memory.get(); }
    DTmReadoutTDC* GetReadout() const { return m_readout.get(); }

    // The status an operation answers in a state: 0 to run it, 1 for success
    // without doing anything, or an error code.
    static int32_t StateRule(Operation operation, DTmBoardState state);

private:
    bool HasParts() const { return m_operation != nullptr; }
    bool IsModel(int32_t model) const;
    // Whether a clear of the device, answered with the status, took logic
    // of the module down.
    static bool ClearTouchesLogic(const char* device, const DDrStatus& status);
    HW_Control& Control() const;
    DDrStatus Load(const char* list) const;
    DDrStatus ReadList(const char* list) const;
    template <typename Record>
    DDrStatus ReadGroups(Record* records, uint32_t* count, uint32_t groups, uint32_t granularity,
                         uint32_t* flags);
    template <typename Record> DDrStatus ReadBytes(Record* records, uint32_t* count, uint32_t* flags);
    // The read sequence of ReadData once its state allows it; place(count)
    // gives where the transfer goes, once the module's size was read.
    template <typename Place>
    DDrStatus ReadInto(Place place, uint32_t* count, uint32_t granularity, uint32_t* flags);
    // ReadData into words sized to the smaller of the room of *count units
    // and what the module holds.
    DDrStatus ReadWords(std::vector<uint32_t>& words, uint32_t* count, uint32_t granularity, uint32_t* flags);
    // The first n records from the module's little-endian words; those past
    // the words' end blank.
    template <typename Record>
    static void Decode(const std::vector<uint32_t>& words, Record* records, uint32_t n);
    // Moves the state on from the status read of a running acquisition.
    void TestEnd(DDrStatus& status);

    DTmDesc* m_desc;
    DTmBoardState m_state = StateOff;
    // Counts the arms, so that a wait tells the end of the acquisition it
    // waited for from one armed while it waited.
    uint32_t m_arms = 0;
    std::unique_ptr<DTmOperationCntrlTDC> m_operation;
    std::unique_ptr<DTmMemoryCntrlTDC> m_memory;
    std::unique_ptr<DTmReadoutTDC> m_readout;
    std::unique_ptr<DTmChannelCntrlStd> m_channel;
    std::unique_ptr<DTmSupportCntrlStd> m_support;
    std::unique_ptr<DTmCalibratorMeasures> m_measures;
    std::unique_ptr<DTmCalibratorTDC> m_calibratorTDC;
    std::unique_ptr<DTmCalibratorSine> m_calibratorSine;
    DTmCaliberTDC m_caliber;
    DTmCaliberSine m_caliberSine;
    bool m_fpgaLoaded = false;
    bool m_acqLocked = false;
};
