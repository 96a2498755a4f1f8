#pragma once

#include "Z_String.h"

#include <cstdint>
#include <memory>

class IS_InstrumentBase;
class Z_Property;

// The base of every attribute a client reads, writes or asks the range of
// by name: its name, read-only and hidden flags, stored range descriptor and
// the accessors that reach its value, plain functions or operations of the
// instrument. Reads and writes run between the instrument's session lock
// and unlock and are retried while the instrument says a status is worth
// it. Clients address one channel with a prefix in angle brackets: "<ch2>",
// "<ext1>", "<common>", "<veto>" or a bare number.
class IS_AttributeBase
{
public:
    using Function = int32_t (*)(uint32_t handle, int32_t channel, double* value, Z_String* text);
    using Accessor = int32_t (IS_InstrumentBase::*)(int32_t channel, double* value, Z_String* text);
    using RangeBuilder = int32_t (IS_InstrumentBase::*)(int32_t channel, Z_Property* out);

    static constexpr int32_t MaxAttempts = 10;

    // Takes the range descriptor text (attrType, prefix, rangeType, count and
    // the entries); null or empty for none.
    IS_AttributeBase(const Z_String& name, Accessor setter, Accessor getter, const char* range,
                     RangeBuilder rangeBuilder);
    IS_AttributeBase(int32_t channel, const Z_String& name, Accessor setter, Accessor getter,
                     const char* range, RangeBuilder rangeBuilder);
    IS_AttributeBase(const IS_AttributeBase&) = delete;
    IS_AttributeBase& operator=(const IS_AttributeBase&) = delete;
    virtual ~IS_AttributeBase();

    // Appends the current value as a child named like the attribute; nothing
    // when it cannot be read.
    virtual Z_Property& PropertyOf(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle,
                                   int32_t channel) = 0;
    virtual int32_t Set(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix, double* value,
                        Z_String* text);
    virtual int32_t Set(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                        Z_String* text);
    virtual int32_t Get(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix, double* value,
                        Z_String* text);
    virtual int32_t Get(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                        Z_String* text);
    virtual int32_t Range(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                          Z_Property* out);
    virtual int32_t Range(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, Z_Property* out);
    virtual bool IsReadOnly() const { return m_readOnly; }

    // The channel a prefix addresses: "<common>" -1, "<veto>" -2, "<ch%d>"
    // the number, "<ext%d>" its negation, else the leading decimal number
    // (0 for a word, and for a number past 32 bits); 0 without "<".
    static int32_t ChannelOfPrefix(const Z_String& prefix);
    // A client's text for a number: true with the number, rounded to the
    // reported digits, in value when the text is empty (the value stands)
    // or reads wholly as a number other than NaN; false otherwise.
    static bool NumberFromText(const Z_String& text, double* value);

    const Z_String& Name() const { return m_name; }
    bool IsHidden() const { return m_hidden; }
    void SetHidden(bool hidden) { m_hidden = hidden; }
    int32_t Channel() const { return m_channel; }

protected:
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    void SetFunctions(Function setFunction, Function getFunction);
    // A client's text gives the number of the write (numeric attributes): a
    // text that is no number, and a number that is not finite, is refused
    // with 0x800A2004.
    void SetNumberFromText(bool numeric) { m_numberFromText = numeric; }
    // The value through the plain get function, else the bound getter,
    // without lock or retry.
    int32_t ReadDirect(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                       Z_String* text, bool getterFirst) const;
    // Appends the value read directly, rounded to 12 significant digits, or
    // the text.
    Z_Property& AppendNumber(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle, int32_t channel,
                             bool getterFirst) const;
    Z_Property& AppendText(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle, int32_t channel,
                           bool getterFirst) const;

private:
    int32_t Guarded(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                    Z_String* text, Function function, Accessor accessor);

    bool m_hidden = false;
    int32_t m_channel;
    Z_String m_name;
    bool m_readOnly = false;
    std::unique_ptr<Z_Property> m_range;
    Function m_setFunction = nullptr;
    Function m_getFunction = nullptr;
    Accessor m_setter;
    Accessor m_getter;
    RangeBuilder m_rangeBuilder;
    bool m_numberFromText = false;
};
