#pragma once

#include "IS_AttributeBase.h"

#include <QString>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class MV_StatusEmitter;

// The attributes of an instrument that the driver library does not hold:
// names, comments, setup names, the destination and format of stored runs,
// and the values the server computes or keeps itself. Each is bound to
// accessor operations of the instrument. The settings of the instrument's
// family make one of these while they are built, take over every attribute
// whose name they do not hold yet, and drop the object with the others.
class IS_SoftwareSettingsBase
{
public:
    using Function = IS_AttributeBase::Function;
    using Accessor = IS_AttributeBase::Accessor;
    using RangeBuilder = IS_AttributeBase::RangeBuilder;

    IS_SoftwareSettingsBase();
    IS_SoftwareSettingsBase(const IS_SoftwareSettingsBase&) = delete;
    IS_SoftwareSettingsBase& operator=(const IS_SoftwareSettingsBase&) = delete;
    virtual ~IS_SoftwareSettingsBase();

    // Each Add creates the attribute and enters it under its name, in place
    // of one of the same name.
    virtual void AddNumericByFunctions(const char* name, Function setFunction, Function getFunction);
    virtual void AddString(const char* name, Accessor setter, Accessor getter);
    virtual void AddStringByFunctions(const char* name, Function setFunction, Function getFunction);
    // The comments, the experiment name and the auto-store switch are
    // hidden from the clients' lists.
    virtual void AddSoftwareString(const char* name, Accessor setter, Accessor getter, const char* descriptor,
                                   RangeBuilder rangeBuilder);
    virtual void AddSoftwareNumeric(const char* name, Accessor setter, Accessor getter,
                                    const char* descriptor, RangeBuilder rangeBuilder);
    virtual void AddSecondaryNumeric(const char* name, Accessor setter, Accessor getter,
                                     const char* descriptor, RangeBuilder rangeBuilder);
    virtual void AddInfoStringByFunction(const char* name, Function getFunction);
    virtual void AddInfoString(const char* name, Accessor getter);
    // Null when there is none of that name.
    virtual IS_AttributeBase* FindAttribute(const QString& name) const;

    // Hands the attributes out in creation order; the object is empty then.
    std::vector<std::unique_ptr<IS_AttributeBase>> TakeAttributes();
    MV_StatusEmitter* StatusEmitter() const { return m_emitter.get(); }

protected:
    // Range descriptors that several families share: a plain text, a text per
    // channel, and the time offsets from -1000 s to 1000 s in decades.
    static constexpr const char* NoRangeText = "[attrType='string'][prefix='none'][rangeType='noRange']";
    static constexpr const char* ChannelText = "[attrType='string'][prefix='channel'][rangeType='noRange']";
    static constexpr const char* TimeOffsets =
        "[attrType='double'][prefix='none'][rangeType='ranges'][count=9]"
        "[1=[min=-1.0e3] [max=-1.0]   [step=1.0e-3]][2=[min=-1.0]   [max=-1.0e-3][step=1.0e-6]]"
        "[3=[min=-1.0e-3][max=-1.0e-6][step=1.0e-9]][4=[min=-1.0e-6][max=-1.0e-9][step=1.0e-12]]"
        "[5=[min=-1.0e-9][max=1.0e-9] [step=1.0e-15]][6=[min=1.0e-9] [max=1.0e-6] [step=1.0e-12]]"
        "[7=[min=1.0e-6] [max=1.0e-3] [step=1.0e-9]][8=[min=1.0e-3] [max=1.0]    [step=1.0e-6]]"
        "[9=[min=1.0]    [max=1.0e3]  [step=1.0e-3]]";

    // "chTimeOffset", "chTime2ndOffset" and "chTime3rdOffset".
    void AddTimeOffsets();

private:
    void Enter(std::unique_ptr<IS_AttributeBase> attribute);

    std::vector<std::unique_ptr<IS_AttributeBase>> m_attributes;
    std::unordered_map<std::string, size_t> m_index;
    std::unique_ptr<MV_StatusEmitter> m_emitter;
};
