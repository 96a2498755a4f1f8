#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "DDrDevice.h"
#include "DDrModel.h"
#include "DDrSimOptions.h"

class UTlIniFile;

// The device of a simulated module (bus type 1). It answers the kernel
// request protocol itself: version, resources, EEPROM image, interrupts and
// power from what it built at construction, and data, register and wait
// requests through four operations that the simulated boards implement.
// Answers are codes of the Windows convention (0 success, 50 not supported,
// 87 invalid parameter, 111 buffer too small).
//
// The simulated boards of the families enter their classes in the
// simulated-board table by family code (the model's descriptor kind); codes
// without a class of their own take the class of the other families.
class DDrDeviceSim : public DDrDevice
{
public:
    using Maker = std::unique_ptr<DDrDeviceSim> (*)(DDrLogFile& logFile, const DDrModel& model,
                                                    const DDrSimOptions& options, const UTlIniFile& iniFile);

    static constexpr uint32_t WinSuccess = 0;
    static constexpr uint32_t WinNotSupported = 50;
    static constexpr uint32_t WinInvalidParameter = 87;
    static constexpr uint32_t WinBufferTooSmall = 111;
    static constexpr int32_t InterfaceClasses = 8;
    static constexpr int32_t CrateSlots = 20;
    // The table entry of the families without a class of their own.
    static constexpr int32_t OtherFamilies = -1;

    DDrDeviceSim(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                 const UTlIniFile& iniFile);
    ~DDrDeviceSim() override;

    DDrStatus Open() override;
    DDrStatus Close() override;
    bool IsOpen() override { return m_open; }
    std::string GetBusString() const override;
    std::string GetConfigString() override;
    DDrInstrId GetFutureInstrID() const override;
    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override;

    // The simulated board's side: the blocks are host-order words, lengths in
    // bytes; each returns a code of the Windows convention.
    virtual uint32_t ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                              uint32_t* returned) = 0;
    virtual uint32_t ReadWriteRegs(const uint32_t* input, uint32_t inLength, uint32_t* output,
                                   uint32_t outLength, uint32_t* returned) = 0;
    // The wait result word, bit 15 set on time-out.
    virtual uint32_t WaitForAcqEnd(uint32_t timeoutMs) = 0;
    virtual uint32_t WaitForProcEnd(uint32_t timeoutMs) = 0;

    DDrDesc* GetDDrDescP() const { return m_simDescriptor.get(); }
    const DDrModel& GetModel() const { return m_model; }
    const DDrSimOptions& GetOptions() const { return m_options; }
    const UTlIniFile& GetIniFile() const { return *m_iniFile; }
    std::vector<uint32_t>& Memory() { return m_memory; }

    static void InitInstrCount();
    // Enters a family's simulated board (none removes it) and returns the
    // class it replaces.
    static Maker RegisterSimBoard(int32_t familyCode, Maker maker);
    // The simulated board of the model's family, or null when no class is
    // entered for it.
    static std::unique_ptr<DDrDeviceSim> NewSimBoard(DDrLogFile& logFile, const DDrModel& model,
                                                     const DDrSimOptions& options, const UTlIniFile& iniFile);

protected:
    // The caller's output array of the request this thread has in progress
    // through DeviceIOControl, null outside one. The output block the board
    // answers in may be a fresh copy of it, lying wherever the allocator puts
    // it: a board that tells reads apart by their array looks at this one.
    static const void* GetCallerArray();

private:
    uint32_t SimulateControl(uint32_t code, const uint32_t* in, uint32_t inLength, uint32_t* out,
                             uint32_t outLength, uint32_t* returned);
    // The requests other than data reads and register lists, by request
    // number.
    uint32_t SimulateOtherControl(uint32_t request, const uint32_t* in, uint32_t inLength, uint32_t* out,
                                  uint32_t outLength, uint32_t* returned);
    void FillResources(int32_t instance);
    int32_t InterfaceClass() const;
    // The lowest number no living device holds: a device closed out of order
    // leaves a gap that the next one fills, and no two living devices share
    // a serial number, a window or a slot.
    static int32_t TakeFreeNumber(std::set<int32_t>& inUse);
    void ReleaseNumbers();

    // The instance numbers held by the living devices of each interface
    // class, and the crate positions of those simulated in crates. They are
    // never destroyed: a device may outlive the library's static objects.
    // A device is made under the registry's lock, but one closed from a
    // client's callback of a line goes when that line's hold ends, outside
    // it: the sets have a guard of their own.
    struct NumbersInUse
    {
        std::mutex guard;
        std::array<std::set<int32_t>, InterfaceClasses> instances;
        std::set<int32_t> cratePositions;
    };
    static NumbersInUse& InUse();

    bool m_crateSimulation;
    int32_t m_instance = 0;
    int32_t m_cratePosition = -1;
    std::unique_ptr<DDrDesc> m_simDescriptor;
    std::vector<uint32_t> m_memory;
    // Changed under the instrument's lock (an open, a suspension, a reset),
    // and read without it by the calls that must reach an instrument busy on
    // another thread (the calibration cancel, the system's power-off), which
    // tell a suspended instrument by it.
    std::atomic<bool> m_open{false};
    DDrModel m_model;
    DDrSimOptions m_options;
    DDrIOResources m_simResources;
    const UTlIniFile* m_iniFile;
};
