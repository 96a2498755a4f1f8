#pragma once

#include "UTlAttrLongA.h"

#include <cstdint>

class HW_Control;

// A 32-bit hardware register of a module, at a byte address of the module's
// direct window. It keeps the value the software wants (requested), the value
// last written (loaded), the value last read back, and whether its hardware
// state is known. It belongs to its board's register set, which batches its
// accesses into register lists; as an integer attribute it can also be read
// and set by name, each access then being one request of its own.
class HW_RegisterA : public UTlAttrLongA
{
public:
    HW_RegisterA(HW_Control* set, const char* name, MvAttrAccess access, int32_t address);
    // The name is the prefix, one blank and the name.
    HW_RegisterA(HW_Control* set, const char* prefix, const char* name, MvAttrAccess access, int32_t address);
    ~HW_RegisterA() override;

    void AssignVoidPointer(void* destination) const override;
    // Reads the register from the hardware (0xFFFFFFFF when it cannot);
    // a register that is not readable answers what it knows instead.
    int32_t Get() const override;
    // As Get, with the status of the hardware read: a read the module
    // refused answers so, its word being no value of the register.
    DDrStatus ReadChecked(int32_t& value) const override;
    // Stores the value as requested and writes it to the hardware.
    DDrStatus Set(int32_t value, const Consistency& consistency) override;

    virtual bool IsReadable() const;
    virtual bool IsWritable() const;
    virtual bool HasKnownState() const;
    virtual int32_t Size() const = 0;
    // Stores the requested value; returns a status code.
    virtual int32_t SetVal(uint32_t value) = 0;
    virtual uint32_t RequestedVal() const;
    // A write of the requested value was sent.
    virtual void Loaded();
    // A request that wrote or read the register failed.
    virtual void IOFailed();
    // A read of the register came back.
    virtual void Read(uint32_t value);
    // A read of the register got no word back: a readable register then
    // reads as all ones, the value its users tell a failed read by, instead
    // of the word of an earlier read.
    void ReadFailed();
    // The register a list writes `*page` into before it reaches this one;
    // null for a register reached directly.
    virtual HW_RegisterA* GetPageRegister(uint32_t* page) const;

    int32_t GetAddress() const { return m_address; }
    uint32_t GetLoadedVal() const { return m_loadedVal; }
    uint32_t GetReadVal() const { return m_readVal; }
    HW_Control* GetControl() const { return m_control; }
    // The register set goes away before the register.
    void DetachFromControl() { m_control = nullptr; }

protected:
    // The store of the writable kinds: refused while the attribute is locked.
    int32_t StoreUnlessLocked(uint32_t value);

private:
    uint32_t m_requestedVal = 0;
    bool m_unknownState = true;
    HW_Control* m_control;
    int32_t m_address;
    uint32_t m_loadedVal = 0;
    uint32_t m_readVal = 0;
};
