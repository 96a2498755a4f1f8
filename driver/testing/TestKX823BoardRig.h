#pragma once

#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "SerialEepromSpi.h"
#include "TRcSimBoardKXxxx.h"
#include "TestIniFile.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DDrDevice;
class TRcBoardKX823;
class TRcDesc;

// The simulated module of a KX823-family model that writes down each
// register write ("W 0A40 008C0000") and read ("R 0300") while it records,
// counts its requests and writes, and answers the interrupt status and the
// end of an acquisition with the words a test scripts.
class TestKX823Module : public TRcSimBoardKXxxx
{
public:
    static constexpr uint32_t SpiEepromRegister = 0xB14;

    TestKX823Module(const char* model, const UTlIniFile& ini);

    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override;
    uint32_t WaitForAcqEnd(uint32_t timeoutMs) override;
    bool ServesBlockWrites() const override { return servesBlockWrites; }

    // The trace so far, which starts again empty.
    std::vector<std::string> Take();

    // Answers a read the test scripts (true) or leaves it to the register
    // model (false).
    using ReadScript = std::function<bool(uint32_t address, uint32_t count, uint32_t* out)>;

    uint32_t interruptWord = 0;
    uint32_t waitWord = 0;
    ReadScript readScript;
    // Block reads from this address fail with MORVANE_ERROR_IO_READ.
    std::optional<uint32_t> failingBlockRead;
    // The wait request fails with MORVANE_ERROR_IO_READ.
    bool waitFails = false;
    // The resources request fails with MORVANE_ERROR_IO_READ: an open
    // that opened the node then reports that error.
    bool resourcesFail = false;
    // The module's initialisation request fails with initFailure.
    bool initFails = false;
    int32_t initFailure = MORVANE_ERROR_IO_WRITE;
    // Register-list requests fail with MORVANE_ERROR_IO_WRITE.
    bool listsFail = false;
    // The register list that is this request (counted as `requests`) fails
    // with MORVANE_ERROR_IO_WRITE.
    std::optional<uint32_t> failingList;
    // Block writes are taken (and counted in blockWriteBytes), as a module
    // on a kernel driver takes them.
    bool servesBlockWrites = false;
    uint64_t blockWriteBytes = 0;
    bool record = true;
    // When set, the chip on the module's SPI EEPROM register.
    std::unique_ptr<pcimodel::SerialEepromSpi> spiEeprom;
    uint32_t requests = 0;
    uint64_t writes = 0;
    std::vector<std::string> trace;

protected:
    void ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing) override;
    void WriteToControlRegister(uint32_t address, uint32_t value) override;

private:
    void TraceRead(uint32_t address);
};

// A KX823-family board of the sync-bus-1 family's own classes on its
// recording module, created as a single master (a hidden board with
// visibility 1) and given the setups of a one-module instrument over its
// channels. The build hook changes the module's descriptor before it opens.
// Destruction cleans the board and, with the last rig alive, deletes the
// device layer, so that later tests make their own. (Deleting it resets the
// simulated modules' instance counts, which a module still alive would then
// take below 0.)
class TestKX823BoardRig
{
public:
    using Build = std::function<void(TRcDesc& desc)>;
    // Makes the board on the module; none makes a TRcBoardKX823.
    using MakeBoard = std::function<std::unique_ptr<TRcBoardKX823>(DDrDevice& device, const UTlIniFile& ini,
                                                                   const DDrGeoMap& map)>;

    explicit TestKX823BoardRig(const char* model = "KX823", const Build& build = {}, int32_t visibility = 0,
                               const MakeBoard& makeBoard = {});
    TestKX823BoardRig(const TestKX823BoardRig&) = delete;
    TestKX823BoardRig& operator=(const TestKX823BoardRig&) = delete;
    ~TestKX823BoardRig();

    // A full load: its status; settling receives the time asked and
    // afterLoad what the instrument is to do next.
    DDrStatus LoadFull(uint32_t* settling = nullptr);

    TestIniFile ini;
    DDrGeoMap geoMap;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    std::unique_ptr<TestKX823Module> sim;
    std::unique_ptr<TRcBoardKX823> board;
    DDrStatus created;
    std::unique_ptr<TestRcInstrSetup> setup;
    TRcBoard::AfterLoadType afterLoad = TRcBoard::AfterLoadNothing;

private:
    static inline std::atomic<int> s_liveRigs{0};
};
