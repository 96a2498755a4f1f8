#pragma once

#include "IS_AttributeBase.h"

struct MvAttrDescStruct;

// One attribute of a delay generator: the generic attribute operations
// routed to the GftApi calls of IS_GftAttributeMapper. Like the driver's
// attributes it takes no session lock and does not retry. A per-channel
// attribute takes its channel from the prefix; an instrument-wide one
// reads the instrument for a channel and answers "n/a" for a trigger
// source. "chUnits" reads the unit of the instrument's channel record.
class IS_AttributeDDGen : public IS_AttributeBase
{
public:
    using ChangeCallback = int32_t (IS_InstrumentBase::*)(int32_t channel);

    enum Kind : int32_t
    {
        Long = 1,
        Double = 2,
        String = 3
    };

    IS_AttributeDDGen(const Z_String& name, const MvAttrDescStruct& descriptor, bool triggerClass);

    Z_Property& PropertyOf(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle,
                           int32_t channel) override;
    int32_t Set(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix, double* value,
                Z_String* text) override;
    // A double attribute takes the number of a client's text; a text that
    // is no number, or NaN, is refused with 0x800A2004 and nothing is
    // written.
    int32_t Set(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                Z_String* text) override;
    int32_t Get(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix, double* value,
                Z_String* text) override;
    int32_t Get(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                Z_String* text) override;
    int32_t Range(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                  Z_Property* out) override;
    int32_t Range(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, Z_Property* out) override;
    // Called with the channel after each successful write.
    void SetChangeCallback(ChangeCallback callback) { m_changeCallback = callback; }

    int32_t KindOf() const { return m_kind; }
    bool IsPerChannel() const { return m_perChannel; }

private:
    int32_t ChannelOf(const Z_String& prefix) const { return m_perChannel ? ChannelOfPrefix(prefix) : 0; }
    int32_t Write(uint32_t handle, int32_t channel, double* value, Z_String* text) const;
    int32_t ReadText(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, Z_String* text) const;

    int32_t m_kind;
    int32_t m_access;
    int32_t m_prefixKind;
    bool m_perChannel;
    bool m_hasRange;
    bool m_triggerClass;
    ChangeCallback m_changeCallback = nullptr;
};
