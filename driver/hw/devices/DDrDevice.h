#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DDrIOResources.h"
#include "DDrStatus.h"
#include "HW_DeviceA.h"

class DDrDesc;
class DDrInstrId;
class DDrLogFile;
class DDrLogicDevEEPROM;
class HW_Control;

// One module as seen from its bus: the object through which boards, parts and
// instruments reach the hardware. It owns the module's register set, its
// EEPROM image and the descriptor decoded from it, and turns every hardware
// operation into one request of the kernel request protocol, sent through
// DeviceIOControl, which the bus subclass supplies.
//
// Devices are numbered from a class-wide counter as they are made; the I/O
// interface owns them in a map keyed by that number, and closing all devices
// restarts the count.
//
// Every request block crosses DeviceIOControl in the protocol's byte order
// (little-endian words).
class DDrDevice : public HW_DeviceA
{
public:
    enum BusType : int32_t
    {
        BusSimulated = 1,
        BusPCI = 2,
        BusPCIe = 3,
        BusPXI_VISA = 4,
        BusVXI_KOB76x = 5,
        BusVXI_RQ962C = 6,
        BusVME = 7
    };

    enum DMALimitType : int32_t
    {
        DMANever = 0,
        DMAFrom50Words = 1,
        DMAFrom2Words = 2,
        DMAFrom2WordsSetBridge = 3,
        DMAAlways = 4
    };
    using DMATransferSize = int32_t;

    static constexpr uint32_t EepromWords = 128;
    static constexpr int32_t MaxPlainWords = 1024;
    // The most words one request's 32-bit byte count can carry.
    static constexpr uint32_t MaxSimulatedReadWords = UINT32_MAX / 4;
    static constexpr uint32_t DefaultDMAChunk = 0x3FC00;
    static constexpr uint32_t VxiDMAChunk = 0x10000;
    static constexpr uint32_t DMALengthRegister = 0x800C;
    static constexpr uint32_t BridgeReloadRegister = 0x6C;
    static constexpr uint32_t BridgeDMARegister = 0x80;
    // A negative flags word forbids DMA; this bit hands each chunk to the
    // companion slot.
    static constexpr int32_t ReadThroughCompanion = 0x10;

    // The programmer of the module's main CPLD. Its classes sit above the
    // devices: the service level installs their maker when the library
    // loads, and a device makes one programmer on first use and keeps it.
    class MainCPLD
    {
    public:
        virtual ~MainCPLD() = default;
        virtual DDrStatus Program(const std::string& fileName) = 0;
    };
    using MainCPLDMaker = std::unique_ptr<MainCPLD> (*)(HW_Control& control);
    // Enters the maker (none removes it); returns the one it replaces.
    static MainCPLDMaker InstallMainCPLDMaker(MainCPLDMaker maker);

    DDrDevice(DDrLogFile& logFile, BusType busType);
    DDrDevice(const DDrDevice&) = delete;
    DDrDevice& operator=(const DDrDevice&) = delete;
    ~DDrDevice() override;

    virtual DDrStatus Open() = 0;
    virtual DDrStatus Close() = 0;
    virtual bool IsOpen() = 0;
    virtual std::string GetBusString() const = 0;
    virtual std::string GetConfigString() = 0;
    virtual DDrInstrId GetFutureInstrID() const = 0;
    // Only devices with a companion module transfer through it.
    virtual DDrStatus DmaToCompanionSlot(uint32_t bytes, uint32_t request, void* destination);
    // The board context of the module's board functions (MvVmeBoards.h):
    // its register window mapped in this process, null when the device has
    // none.
    virtual void* GetBoardLibraryHandle() const { return nullptr; }
    virtual DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                      uint32_t outLength, uint32_t* returned) = 0;

    // Resources and EEPROM have both been read from this initialisation
    // state on.
    static constexpr int32_t DescriptorRead = 3;

    int32_t GetDeviceNb() const { return m_deviceNb; }
    BusType GetBusType() const { return m_busType; }
    bool IsSimulated() const { return m_busType == BusSimulated; }
    // The bus position and the location text as the resources report them.
    int32_t GetBusNb() const { return static_cast<int32_t>(m_resources.bus); }
    int32_t GetSlotNb() const { return static_cast<int32_t>(m_resources.slot); }
    const std::string& GetResourceName() const { return m_resources.location; }
    DDrLogFile& GetLogFile() const { return m_logFile; }
    HW_Control& GetControl() const { return *m_control; }
    DDrDesc* GetDesc() const { return m_descriptor.get(); }
    const int32_t* GetEepromImage() const { return m_eepromImage.data(); }
    const DDrIOResources& GetResources() const { return m_resources; }
    void SetInitState(int32_t state) { m_initState = state; }
    // Held open for the service functions since their search: an instrument
    // that takes the device and closes again leaves it open for them.
    void HoldForService() { m_heldForService = true; }
    bool IsHeldForService() const { return m_heldForService; }

    DDrStatus GetVersion(uint32_t* version);
    DDrStatus Initialize(uint32_t interruptRegister);
    DDrStatus InterruptStatus(uint32_t* value);
    DDrStatus Nop();
    DDrStatus PowerDevice(bool on);
    DDrStatus WaitForAcquisitionEnd(uint32_t timeoutMs, uint32_t* result);
    DDrStatus WaitForProcessingEnd(uint32_t timeoutMs, uint32_t* result);

    // The bytes read are counted in 64 bits: a module's memory holds more
    // than 4 GB, which one read may take whole.
    int32_t Read(uint32_t* buffer, uint32_t address, int32_t words, uint64_t* returnedBytes, int32_t flags);

    DDrStatus WriteBar0Zone(uint32_t address, uint32_t value);
    DDrStatus WriteBar1Zone(uint32_t address, uint32_t value);
    DDrStatus WriteConfigZone(uint32_t offset, uint32_t value);
    DDrStatus ReadConfigZone(uint32_t offset, uint32_t* value);
    DDrStatus ReadBar0Zone(uint32_t address, uint32_t words, uint32_t* values);
    DDrStatus ReadBar1Zone(uint32_t address, uint32_t words, uint32_t* values);
    DDrStatus ResetPLX();

    DDrStatus SetRegisterByAddr(int32_t space, uint32_t address, int32_t spare, uint32_t value);
    DDrStatus GetRegisterByAddr(int32_t space, uint32_t address, int32_t spare, uint32_t* value);
    DDrStatus GetRegisterByAddrMulti(int32_t space, uint32_t address, int32_t spare, int32_t words,
                                     uint32_t* values);

    int32_t ReadResourcesAndEEPROM(bool compare, bool force);
    int32_t ReadEEPROM(bool noDecode);
    int32_t ReadWriteConfEEPROM(int32_t* words, uint32_t count, int32_t which, bool read);
    bool GetIsPCIButHasKOBTester(const DDrDesc* descriptor) const;
    DDrStatus ProgramMainCPLD(const char* file, int32_t value);

    int32_t SetDMAPermission(DMALimitType limitType, DMATransferSize transferSize);
    void GetDMAPermission(DMALimitType* limitType, DMATransferSize* transferSize) const;
    uint32_t GetDMAThreshold() const { return m_dmaThreshold; }

    void SetNoSleep(bool noSleep) { m_noSleep = noSleep; }

    static int32_t GetNextDeviceNb();
    static DDrStatus CloseAll();

    // A device deleted while its thread holds the device layer waits on the
    // thread's chain of retired devices, which runs through the devices
    // themselves: retiring one needs no memory, so a deletion inside a
    // cleanup after running out of memory cannot fail.
    void Retire(DDrDevice*& chain)
    {
        m_nextRetired = chain;
        chain = this;
    }
    // Frees the devices of the chain, and those retired while they go.
    static void FreeRetired(DDrDevice*& chain);

    // The register model's view of the device.
    DDrStatus ReadWrite(const uint32_t* list, uint32_t* results, uint32_t* returnedBytes) override;
    int32_t Write(const uint32_t* buffer, uint32_t address, int32_t words, int32_t flags) override;
    bool ServesBlockWrites() const override { return !IsSimulated(); }
    void SleepAWhile(int32_t microseconds) override;
    int32_t GetInitState() const override { return m_initState; }
    uint32_t GetDirectWindowSize() const override { return m_resources.directSize; }
    bool IsRegLogEnabled() const override;
    void LogReg(const std::string& line) override;

protected:
    // One request with host-order words: the input goes out and the output
    // comes back in the protocol's byte order.
    DDrStatus Request(uint32_t code, const uint32_t* in, uint32_t inWords, uint32_t* out, uint32_t outWords,
                      uint32_t* returned);
    void LogLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The first read of an open, made once the device is open.
    int32_t ReadResourcesAtOpen();

private:
    DDrStatus ReadSimulated(uint32_t* buffer, uint32_t address, uint32_t words, uint64_t& total);
    DDrStatus ReadChunk(uint32_t code, uint32_t* position, uint32_t address, uint32_t chunk, int32_t flags);
    DDrStatus WritePlainChunk(const uint32_t* data, uint32_t address, uint32_t chunk);
    DDrStatus WriteDMAChunk(const uint32_t* data, uint32_t address, uint32_t chunk);
    DDrStatus ExecuteDirect(uint32_t* result, uint32_t expectedWords);
    void LogSample(const uint32_t* words, uint32_t count);
    void LogReadSample(const uint32_t* buffer, uint32_t wordsRead);
    int32_t CompareEEPROM();
    bool ReadsWithDMA(int32_t words, int32_t flags) const;

    static std::atomic<int32_t> s_nextDeviceNb;
    static std::atomic<MainCPLDMaker> s_mainCPLDMaker;

    int32_t m_deviceNb;
    DDrLogFile& m_logFile;
    bool m_noSleep = false;
    std::unique_ptr<HW_Control> m_control;
    std::unique_ptr<DDrLogicDevEEPROM> m_bridgeEeprom;
    std::unique_ptr<DDrLogicDevEEPROM> m_kobEeprom;
    std::unique_ptr<DDrDesc> m_descriptor;
    std::unique_ptr<MainCPLD> m_mainCPLD;
    std::array<int32_t, EepromWords> m_eepromImage{};
    int32_t m_lastResourceStatus;
    bool m_resourcesRead = false;
    bool m_heldForService = false;
    DDrIOResources m_resources;
    std::vector<uint32_t> m_writeBuffer;
    int32_t m_initState = 0;
    BusType m_busType;
    uint32_t m_dmaThreshold = 0;
    uint32_t m_dmaChunk;
    DMALimitType m_dmaLimitType = DMAAlways;
    DMATransferSize m_dmaTransferSize = 0;
    DDrDevice* m_nextRetired = nullptr;
};
