#pragma once

#include <cstdint>

class DDrStatus;
class DTmParametersTDC;
class HW_Control;
struct DTmRamp;

// Moves acquired records from a time-to-digital module's memory into the
// caller's buffer; the board refreshes the size registers ("SizeData")
// before each read, and the caller's count bounds every transfer.
class DTmReadoutTDC
{
public:
    explicit DTmReadoutTDC(HW_Control& control) : m_control(control) {}
    DTmReadoutTDC(const DTmReadoutTDC&) = delete;
    DTmReadoutTDC& operator=(const DTmReadoutTDC&) = delete;
    virtual ~DTmReadoutTDC() = default;

    virtual void AddToLoadLists() {}
    virtual int32_t MakeSetup(const DTmParametersTDC&) { return 0; }
    virtual int32_t MakeRead() { return 0; }
    virtual int32_t MakeUnread() { return 0; }
    // count: in, the room in units of unitSize bytes; out, the units read.
    virtual DDrStatus Read(uint32_t* buffer, uint32_t* count, uint32_t unitSize, uint32_t* flags) = 0;
    // The units the module holds by the last size read, which Read moves at
    // most: events on the internal memory, bytes on the external one; 0 for
    // a size word that failed.
    virtual uint32_t Available() const = 0;

    // Reads the smaller of `available` and *count units from the address;
    // *count becomes the whole units transferred.
    DDrStatus ReadDevice(uint32_t* buffer, uint32_t address, uint32_t available, uint32_t* count,
                         uint32_t unitSize);
    // Sets the hit flag of each of the first n ramps whose channel's bit is
    // clear in the mask.
    static int32_t SetRampHitFlags(uint32_t mask, DTmRamp* ramps, uint32_t n);

protected:
    // A size or status word with all bits set is what a module gone off the
    // bus answers: a failed read, not an amount to transfer. Gives
    // MORVANE_ERROR_IO_READ with *count 0, or success for any other word.
    static DDrStatus CheckSizeWord(uint32_t word, uint32_t* count);

    HW_Control& m_control;
};
