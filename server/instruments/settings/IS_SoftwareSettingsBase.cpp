#include "IS_SoftwareSettingsBase.h"

#include "IS_AttributeInfoString.h"
#include "IS_AttributeNumeric.h"
#include "IS_AttributeSecondaryNumeric.h"
#include "IS_AttributeSoftwareNumeric.h"
#include "IS_AttributeSoftwareString.h"
#include "IS_AttributeString.h"
#include "IS_Collector.h"
#include "IS_InstrumentBase.h"
#include "MV_StatusCollector.h"
#include "MV_StatusEmitter.h"

#include <array>
#include <cstring>

namespace {

constexpr const char* VRangeDescriptor =
    "[attrType='double'][prefix='channel'][rangeType='discrete'][count=1][1=1]";

constexpr std::array<const char*, 7> HiddenSoftwareStrings = {
    "instrComment", "chComment", "tbComment", "trComment", "trSrcComment", "rnExpName", "rnAutoStoreEnable"};

bool IsHiddenSoftwareString(const char* name)
{
    for (const char* hidden : HiddenSoftwareStrings) {
        if (std::strcmp(name, hidden) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

IS_SoftwareSettingsBase::IS_SoftwareSettingsBase()
    : m_emitter(std::make_unique<MV_StatusEmitter>(QStringLiteral("IS_SoftwareSettingsBase")))
{
    IS_Collector::instance()->AddSource(m_emitter.get(), MV_StatusCollector::Everything);
    using B = IS_InstrumentBase;
    AddSoftwareString("name", &B::SetInstrumentName, &B::InstrumentName, NoRangeText, nullptr);
    AddInfoString("instrSetupName", &B::InstrumentSetupName);
    AddSoftwareString("instrComment", &B::SetInstrComment, &B::InstrComment, NoRangeText, nullptr);
    AddSoftwareString("rnExpName", &B::SetRunName, &B::RunName, NoRangeText, nullptr);
    AddSoftwareString("rnAutoStoreEnable", &B::SetAutoStoreEnable, &B::AutoStoreEnable, NoRangeText, nullptr);
    AddSoftwareString("rnDestination", &B::SetDataDirectory, &B::DataDirectory, NoRangeText, nullptr);
    AddSoftwareString("channelName", &B::SetChannelName, &B::ChannelName, ChannelText, nullptr);
    AddInfoString("chSetupName", &B::ChannelSetupName);
    AddInfoString("channelEnable", &B::GetChannelEnable);
    AddSecondaryNumeric("chVRange", &B::SetVRange, &B::VRange, VRangeDescriptor, &B::VRangeRange);
    FindAttribute(QStringLiteral("chVRange"))->SetHidden(true);
    AddSoftwareString("chComment", &B::SetChannelComment, &B::ChannelComment, ChannelText, nullptr);
    AddInfoString("tbSetupName", &B::TimebaseSetupName);
    AddSoftwareString("tbComment", &B::SetTbComment, &B::TbComment, NoRangeText, nullptr);
    AddInfoString("trSetupName", &B::TriggerSetupName);
    AddSoftwareString("trComment", &B::SetTrComment, &B::TrComment, NoRangeText, nullptr);
    AddInfoString("trSrcSetupName", &B::TrSrcSetupName);
    AddSoftwareString("trSrcComment", &B::SetTrSrcComment, &B::TrSrcComment, ChannelText, nullptr);
}

IS_SoftwareSettingsBase::~IS_SoftwareSettingsBase() = default;

void IS_SoftwareSettingsBase::Enter(std::unique_ptr<IS_AttributeBase> attribute)
{
    const std::string key(attribute->Name().Data());
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
        m_attributes[found->second] = std::move(attribute);
        return;
    }
    m_index.emplace(key, m_attributes.size());
    m_attributes.push_back(std::move(attribute));
}

void IS_SoftwareSettingsBase::AddNumericByFunctions(const char* name, Function setFunction,
                                                    Function getFunction)
{
    Enter(std::make_unique<IS_AttributeNumeric>(name, setFunction, getFunction));
}

void IS_SoftwareSettingsBase::AddString(const char* name, Accessor setter, Accessor getter)
{
    Enter(std::make_unique<IS_AttributeString>(name, setter, getter, nullptr, nullptr));
}

void IS_SoftwareSettingsBase::AddStringByFunctions(const char* name, Function setFunction,
                                                   Function getFunction)
{
    Enter(std::make_unique<IS_AttributeString>(name, setFunction, getFunction));
}

void IS_SoftwareSettingsBase::AddSoftwareString(const char* name, Accessor setter, Accessor getter,
                                                const char* descriptor, RangeBuilder rangeBuilder)
{
    auto attribute =
        std::make_unique<IS_AttributeSoftwareString>(name, setter, getter, descriptor, rangeBuilder);
    attribute->SetHidden(IsHiddenSoftwareString(name));
    Enter(std::move(attribute));
}

void IS_SoftwareSettingsBase::AddSoftwareNumeric(const char* name, Accessor setter, Accessor getter,
                                                 const char* descriptor, RangeBuilder rangeBuilder)
{
    Enter(std::make_unique<IS_AttributeSoftwareNumeric>(name, setter, getter, descriptor, rangeBuilder));
}

void IS_SoftwareSettingsBase::AddSecondaryNumeric(const char* name, Accessor setter, Accessor getter,
                                                  const char* descriptor, RangeBuilder rangeBuilder)
{
    Enter(std::make_unique<IS_AttributeSecondaryNumeric>(name, setter, getter, descriptor, rangeBuilder));
}

void IS_SoftwareSettingsBase::AddInfoStringByFunction(const char* name, Function getFunction)
{
    Enter(std::make_unique<IS_AttributeInfoString>(name, getFunction));
}

void IS_SoftwareSettingsBase::AddInfoString(const char* name, Accessor getter)
{
    Enter(std::make_unique<IS_AttributeInfoString>(name, getter));
}

void IS_SoftwareSettingsBase::AddTimeOffsets()
{
    using B = IS_InstrumentBase;
    AddSoftwareNumeric("chTimeOffset", &B::SetChTimeOffset, &B::ChTimeOffset, TimeOffsets, nullptr);
    AddSoftwareNumeric("chTime2ndOffset", &B::SetChTime2ndOffset, &B::ChTime2ndOffset, TimeOffsets, nullptr);
    AddSoftwareNumeric("chTime3rdOffset", &B::SetChTime3rdOffset, &B::ChTime3rdOffset, TimeOffsets, nullptr);
}

IS_AttributeBase* IS_SoftwareSettingsBase::FindAttribute(const QString& name) const
{
    const auto found = m_index.find(name.toStdString());
    return found != m_index.end() ? m_attributes[found->second].get() : nullptr;
}

std::vector<std::unique_ptr<IS_AttributeBase>> IS_SoftwareSettingsBase::TakeAttributes()
{
    std::vector<std::unique_ptr<IS_AttributeBase>> taken;
    taken.swap(m_attributes);
    m_index.clear();
    return taken;
}
