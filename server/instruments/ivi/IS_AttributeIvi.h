#pragma once

#include "IS_AttributeBase.h"

#include <memory>

class Z_Property;

// One IviScope attribute of a scope: a name of the server's vocabulary
// bound to an IVI attribute identifier. Reads and writes go through the
// instrument's accessors when given, else straight to the class driver's
// typed attribute functions by the IVI type the engine reports; the range
// is the fixed description when there is one, else the engine's range
// table. The IVI facts (type, flags, repeated capability) are read once, at
// construction. Every access runs inside the session lock, retried while
// the instrument asks for it; every non-zero status is reported.
class IS_AttributeIvi : public IS_AttributeBase
{
public:
    static constexpr int32_t TypeInt32 = 1;
    static constexpr int32_t TypeReal64 = 4;
    static constexpr int32_t TypeString = 5;
    static constexpr int32_t TypeBoolean = 13;
    static constexpr int32_t TypeUnknown = 14;
    static constexpr uint32_t ChannelEnabledId = 1250005;
    static constexpr uint32_t TriggerSourceId = 1250013;

    IS_AttributeIvi(uint32_t session, uint32_t iviAttributeId, const Z_String& name, Accessor setter,
                    Accessor getter, std::unique_ptr<Z_Property> fixedRange, RangeBuilder rangeBuilder,
                    bool negativeChannelsAllowed);
    ~IS_AttributeIvi() override;

    Z_Property& PropertyOf(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle,
                           int32_t channel) override;
    int32_t Set(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix, double* value,
                Z_String* text) override;
    // A client's text gives the number of a direct write of an integer,
    // real or boolean attribute, and of a real one through its accessor: a
    // text that is no number, a NaN text or value, or past 32 bits for an
    // integer written directly is refused with 0x800A2004, nothing written.
    int32_t Set(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                Z_String* text) override;
    int32_t Get(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix, double* value,
                Z_String* text) override;
    int32_t Get(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                Z_String* text) override;
    int32_t Range(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                  Z_Property* out) override;
    int32_t Range(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, Z_Property* out) override;

    // The channel text handed to the driver: the scope's name of the
    // channel for a per-channel attribute, else empty. False for a refused
    // (negative, not allowed) channel.
    bool ChannelRepCapName(IS_InstrumentBase* instrument, int32_t channel, std::string& name) const;

    uint32_t IviId() const { return m_iviId; }
    int32_t IviType() const { return m_iviType; }
    int32_t IviFlags() const { return m_iviFlags; }
    bool IsPerChannel() const { return m_perChannel; }

private:
    int32_t WriteDirect(uint32_t handle, const char* channel, double value, const Z_String& text) const;
    int32_t ReadDirect(uint32_t handle, const char* channel, double* value, Z_String* text) const;
    bool HasSetter() const { return m_hasSetter; }

    uint32_t m_iviId;
    int32_t m_iviFlags = 1;
    int32_t m_iviType = TypeUnknown;
    bool m_perChannel = false;
    bool m_negativeChannelsAllowed;
    bool m_hasSetter;
    bool m_hasGetter;
    std::unique_ptr<Z_Property> m_fixedRange;
};
