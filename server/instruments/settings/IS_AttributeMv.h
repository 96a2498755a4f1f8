#pragma once

#include "IS_AttributeBase.h"

struct MvAttrDescStruct;

// An attribute that lives in the driver library: reads and writes go
// straight to the driver's named-attribute functions, ranges come from its
// range tables. It keeps copies of its descriptor's fields, never the
// descriptor (the driver's list changes with setups). No session lock, no
// retries: the driver locks its instruments itself. A module-level
// attribute read for a channel reads the module; read for a trigger source
// it answers "n/a", unless it answers for any source.
class IS_AttributeMv : public IS_AttributeBase
{
public:
    using PostSetHook = int32_t (IS_InstrumentBase::*)(int32_t channel);
    // Told the number written and the driver's status after every write
    // that went through.
    using WrittenHook = void (IS_InstrumentBase::*)(int32_t channel, double written, int32_t status);

    enum ValueType : int32_t
    {
        Integer = 1,
        Real = 2,
        Text = 3
    };

    IS_AttributeMv(const Z_String& name, const MvAttrDescStruct& descriptor, bool anySource);

    Z_Property& PropertyOf(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle,
                           int32_t channel) override;
    int32_t Set(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix, double* value,
                Z_String* text) override;
    // A client's text gives the number of a numeric attribute; a text that
    // is no number, NaN, or a value past 32 bits for an integer attribute is
    // refused with 0x800A2004 and nothing is written.
    int32_t Set(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                Z_String* text) override;
    int32_t Get(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix, double* value,
                Z_String* text) override;
    int32_t Get(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                Z_String* text) override;
    int32_t Range(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                  Z_Property* out) override;
    int32_t Range(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, Z_Property* out) override;
    virtual void SetPostSetHook(PostSetHook hook) { m_postSetHook = hook; }
    void SetWrittenHook(WrittenHook hook) { m_writtenHook = hook; }

    int32_t ValueTypeOf() const { return m_valueType; }
    bool IsPerChannel() const { return m_perChannel; }
    bool HasRangeTable() const { return m_hasRangeTable; }

private:
    int32_t ChannelOf(const Z_String& prefix) const { return m_perChannel ? ChannelOfPrefix(prefix) : 0; }
    int32_t Write(uint32_t handle, int32_t channel, double* value, Z_String* text) const;

    int32_t m_valueType;
    int32_t m_access;
    int32_t m_category;
    bool m_perChannel;
    bool m_hasRangeTable;
    bool m_anySource;
    PostSetHook m_postSetHook = nullptr;
    WrittenHook m_writtenHook = nullptr;
};
