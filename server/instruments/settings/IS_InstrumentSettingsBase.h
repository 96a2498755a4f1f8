#pragma once

#include "Z_String.h"

#include <QStringList>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class IS_AttributeBase;
class IS_InstrumentBase;
class IS_SoftwareSettingsBase;
class MV_StatusEmitter;
class Z_Property;

// The settings of one instrument: its attribute objects by name (without
// channel prefix, letter case significant) and the one place through which
// the server reads and writes them by name, asks their ranges, lists the
// names clients see and counts changes. The classes of each instrument kind
// fill the dictionary and write the settings tree. The dictionary is fixed
// once the constructors are done, so look-ups need no lock.
class IS_InstrumentSettingsBase
{
public:
    IS_InstrumentSettingsBase();
    IS_InstrumentSettingsBase(const IS_InstrumentSettingsBase&) = delete;
    IS_InstrumentSettingsBase& operator=(const IS_InstrumentSettingsBase&) = delete;
    virtual ~IS_InstrumentSettingsBase();

    // Appends the instrument's settings tree to the meta property.
    virtual Z_Property& AppendSettings(Z_Property& out, IS_InstrumentBase* instrument) = 0;
    // The smallest value the attribute allows at or above value; the largest
    // double when there is none.
    virtual double NextAllowedValue(IS_InstrumentBase* instrument, int32_t channel, const Z_String& name,
                                    double value) = 0;
    virtual bool IsAllowedValue(IS_InstrumentBase* instrument, int32_t channel, const Z_String& name,
                                double value) = 0;
    virtual int32_t SetValue(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel,
                             const Z_String& name, double* value, Z_String* text);
    virtual int32_t SetValueByName(IS_InstrumentBase* instrument, uint32_t handle,
                                   const Z_String& qualifiedName, double* value, Z_String* text);
    virtual int32_t GetValueByPrefix(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                                     const Z_String& name, double* value, Z_String* text);
    virtual int32_t GetValue(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel,
                             const Z_String& name, double* value, Z_String* text);
    // "<0>" and "<info>" name an item of the driver's instrument information.
    virtual int32_t GetValueByName(IS_InstrumentBase* instrument, uint32_t handle,
                                   const Z_String& qualifiedName, double* value, Z_String* text);
    virtual int32_t GetSoftwareValueByName(IS_InstrumentBase* instrument, uint32_t handle,
                                           const Z_String& qualifiedName, double* value, Z_String* text);
    virtual int32_t GetRange(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel,
                             const Z_String& name, Z_Property* out);
    virtual int32_t GetRangeByName(IS_InstrumentBase* instrument, uint32_t handle,
                                   const Z_String& qualifiedName, Z_Property* out);
    // The names of the attributes that are not hidden, in insertion order.
    virtual int32_t AttributeNames(QStringList& names);
    // False when seen equals the change counter; else copies it into seen.
    virtual bool ChangedSince(int32_t& seen);
    virtual void MarkUnchanged();
    virtual IS_AttributeBase* FindAttribute(const Z_String& name) const;

    MV_StatusEmitter* StatusEmitter() const { return m_emitter.get(); }
    int32_t ChangeCounter() const { return m_changeCounter; }
    // A change the settings did not see (a scope's front-panel lock
    // applying its acquisition settings).
    void NoteConfigurationChange() { ++m_changeCounter; }
    bool IsChangedSinceMark() const { return m_changeCounter != m_unchangedMark; }

    // A deep copy of the meta child of that name in the range property, else
    // the property parsed from the default text, else null.
    static std::unique_ptr<Z_Property> RangeDescriptor(const Z_Property* ranges, const Z_String& name,
                                                       const char* defaultText);
    // Splits "<ch2>chOffset" into "<ch2>" and "chOffset"; a name without
    // "<", or with "<" but no ">", is all name.
    static void SplitName(const Z_String& qualifiedName, Z_String& prefix, Z_String& name);

protected:
    // Inserts under the attribute's name, replacing (and deleting) one of
    // that name.
    void Insert(std::unique_ptr<IS_AttributeBase> attribute);
    // Takes each software attribute whose name the dictionary does not hold
    // yet (an attribute of the driver or the family wins); the others stay
    // with the software settings and go with them.
    void TakeOverSoftwareAttributes(IS_SoftwareSettingsBase& software);
    // Writes each named attribute's leaf for the channel into the node; a
    // name the dictionary lacks is left out.
    void AppendItems(Z_Property& node, IS_InstrumentBase* instrument, int32_t channel,
                     std::initializer_list<const char*> names);
    // Appends the named node of a setup kind ("channelSetup" ...): the
    // instrument's stored name (nameAttribute for the channel), or "<kind>
    // <next setup number>" once the settings changed since their mark or
    // while the stored name is "none" or empty.
    Z_Property* AppendSetupNode(Z_Property& parent, IS_InstrumentBase* instrument, const char* nameAttribute,
                                int32_t channel, const char* kind);

private:
    // Writes after reading the old value; counts a change and tells the
    // instrument of it unless the attribute is a software attribute.
    template <typename Where>
    int32_t Write(IS_AttributeBase& attribute, IS_InstrumentBase* instrument, uint32_t handle,
                  const Where& where, double* value, Z_String* text);

    template <typename Where>
    int32_t ReadRounded(IS_InstrumentBase* instrument, uint32_t handle, const Where& where,
                        const Z_String& name, double* value, Z_String* text);

    std::vector<std::unique_ptr<IS_AttributeBase>> m_attributes;
    std::unordered_map<std::string, size_t> m_index;
    // Counted by whichever thread writes a setting (the server's, the
    // auto-store's, a machine's auto-setup) under the instrument's lock,
    // and read by the server thread for its state without that lock, which
    // a long auto-setup holds.
    std::atomic<int32_t> m_changeCounter = 1;
    int32_t m_unchangedMark = 0;
    std::unique_ptr<MV_StatusEmitter> m_emitter;
};
