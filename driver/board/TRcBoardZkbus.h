#pragma once

#include "TRcBoard.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class HW_Reg32BitRO;
class TRcBoardReadOptions;
class TRcDesc;
class TRcDigitizerCntrlA;

// What the boards of both synchronisation buses share: the CPLD version
// register, power, state read, memory reset and test, time stamps, logic
// devices and the readout of a standard waveform or of a sequence through
// the digitizer controllers of the family board. The buses differ in their
// chain detection, in the sample size of a read and in the memory
// controller that tells whether a board has external memory.
class TRcBoardZkbus : public TRcBoard
{
public:
    static constexpr int32_t CPLDVersionAddress = 0x30C;

    // The descriptor must be a digitizer descriptor; any other throws
    // std::bad_cast.
    TRcBoardZkbus(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TRcBoardZkbus() override;

    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    DDrStatus PowerDevice(bool on) override;
    DDrStatus CalibrateMini() override;
    DDrStatus GetCPLDVersion(int32_t* version) override;
    bool HasSARSupport(bool zkbusInUse) const override;
    DDrStatus LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count, int32_t* data,
                            int32_t write, int32_t space, bool flag) override;
    DDrStatus ReadArray(MvReadType type, int32_t flags, const TRcChanDesc& channel, const TRcChanConf& conf,
                        int32_t segment, uint32_t firstSample, int32_t nbrSamples, int32_t nbrDataBits,
                        void* buffer, int64_t segmentAddress, int8_t** dataStart,
                        TRcReadDataTimer* timer) override;
    DDrStatus ReadSequence(MvReadType type, int32_t flags, const TRcChanDesc& channel, uint32_t firstSegment,
                           uint32_t nbrWords, void* buffer, TRcReadDataTimer& timer) override;
    int32_t ReadTDCValue(int32_t segment) override;
    int32_t ReadSparSvValue(int32_t segment) override;
    DDrStatus ReadState(bool& running, bool& preTrigger, bool& postTrigger) override;
    DDrStatus ResetMemory(const TRcInstrSetup& setup) override;
    DDrStatus ResetTimeStamps() override;
    DDrStatus TestDDrMemory(const char* name, int32_t pass, int32_t offset1, int32_t offset2,
                            int32_t* result1, int32_t* result2) override;
    virtual TRcDigitizerCntrlA* GetDigCntrl(int32_t index) const = 0;

    // The readout with the caller's options (a reader may bring its own
    // port address).
    DDrStatus ReadArray(const TRcBoardReadOptions& options, MvReadType type, const TRcChanDesc& channel,
                        const TRcChanConf& conf, int32_t segment, uint32_t firstSample, int32_t nbrSamples,
                        int32_t nbrDataBits, void* buffer, int64_t segmentAddress, int8_t** dataStart,
                        TRcReadDataTimer* timer);
    DDrStatus ReadSequence(const TRcBoardReadOptions& options, MvReadType type, const TRcChanDesc& channel,
                           uint32_t firstSegment, uint32_t nbrWords, void* buffer, TRcReadDataTimer& timer);
    // The options of the slot forms: the flags, the device's DMA permission
    // and the formatted port of digitizer controller 0.
    TRcBoardReadOptions MakeReadOptions(int32_t flags) const;
    // A readout ends on every digitizer controller it may have prepared,
    // also one cut short by an exception (memory run out while they are
    // prepared, read or ended): a controller left prepared keeps its port
    // on the read's setting, unflushed.
    template <typename Readout>
    DDrStatus ReadThenEnd(std::span<const int32_t> controllers, Readout readout) const;
    // An end that throws on one controller still ends the others; the first
    // exception is thrown again once all are.
    void EndReadout(std::span<const int32_t> controllers) const;

    const TRcDesc& GetTRcDesc() const { return m_desc; }

protected:
    // Bytes per sample of a standard read.
    virtual int32_t SampleSize(MvReadType type, int32_t nbrDataBits) const = 0;
    // Whether the memory test has an external memory to test.
    virtual bool HasMemoryToTest() const = 0;
    // Sends what the memory controllers queued in the board's direct list
    // for a readout; the device's answer.
    DDrStatus SendQueuedReadoutRegisters();
    // The queued readout registers and the timebase's data-source word of a
    // readout, merged into the memory controllers' status of its
    // preparation: a failed request leaves the module reading other data.
    DDrStatus SendReadoutSelection(int32_t pattern, DDrStatus prepared);
    // The self-test of an initialisation: the CPLD version read, the
    // channels' front-end errors and the digitizers' self checks, logged
    // with its time.
    DDrStatus SelfTest();
    // Locks or unlocks the acquisition through digitizer 0 and keeps the
    // state in lockState; a simulated module keeps the lock the driver
    // asked for even when the controller refuses.
    DDrStatus SetDigitizerLock(bool lock, bool& lockState);

    const TRcDesc& m_desc;

private:
    // The digitizer controllers loaded with a channel, kept on the stack
    // while there are few: every readout asks for them.
    struct Controllers
    {
        std::array<int32_t, 8> few{};
        std::vector<int32_t> more;
        int32_t count = 0;
        std::span<const int32_t> List() const;
    };

    // The digitizer controllers loaded with the channel; false when none.
    bool LoadedControllers(const TRcChanDesc& channel, int32_t& count, int32_t* controllers,
                           int32_t size) const;
    bool LoadedControllers(const TRcChanDesc& channel, Controllers& controllers) const;
    DDrStatus ReadPort(const char* kind, uint32_t address, uint32_t words, void* buffer,
                       TRcReadDataTimer* timer);

    std::unique_ptr<HW_Reg32BitRO> m_cpldVersionReg;
};

template <typename Readout>
DDrStatus TRcBoardZkbus::ReadThenEnd(std::span<const int32_t> controllers, Readout readout) const
{
    DDrStatus status;
    try {
        status = readout();
    } catch (...) {
        EndReadout(controllers);
        throw;
    }
    EndReadout(controllers);
    return status;
}
