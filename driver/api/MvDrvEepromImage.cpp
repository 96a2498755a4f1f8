#include "MvDrvEepromImage.h"

#include "DDrDesc.h"
#include "DDrDescManager.h"
#include "DDrModel.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "MvDrvA0Eeprom.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

#include <memory>

namespace {

constexpr int16_t NoCpldNumber = -1;
constexpr int16_t NoCpldNumberGenerator = -2;

int16_t CpldNumberOf(const DDrDesc& desc, const DDrModel& model)
{
    if (model.isCpldNbrInEeprom()) {
        return desc.GetVersionCPLD();
    }
    return desc.GetDeviceType() == MvDevTypeGeneratorG2 ? NoCpldNumberGenerator : NoCpldNumber;
}

std::string VersionTextOf(const DDrDesc& desc)
{
    std::string text;
    return desc.GetEepromVersion(text);
}

} // namespace

DDrStatus MvDrvEepromImage::CopyText(const TextBuffer& buffer, const std::string& text)
{
    // A negative size taken unsigned would let the copy run past the buffer.
    if (buffer.size < 1) {
        return buffer.cutStatus;
    }
    if (UTlFunc::ClipStringIntoChar(buffer.text, static_cast<uint32_t>(buffer.size), text) != VI_SUCCESS) {
        return buffer.cutStatus;
    }
    return VI_SUCCESS;
}

DDrStatus MvDrvEepromImage::Build(const BuildRequest& request, int32_t* image, int32_t& serialNumberAddress)
{
    const DDrModel model = DDrModelList::GetModel(request.modelIndex);
    const int16_t cpldNumber = model.isCpldNbrInEeprom()
                                   ? UTlFunc::Clip_s32Tos16(static_cast<int32_t>(request.cpldNumber))
                                   : NoCpldNumber;
    const std::unique_ptr<DDrDesc> desc =
        DDrDescManager::new_DDrDesc(request.serialText, static_cast<int32_t>(request.serialNumber),
                                    cpldNumber, model, request.tdcCorrections, nullptr);
    if (desc == nullptr) {
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    }
    DDrSimOptions requested;
    DDrStatus status = requested.DecodeSimulatedOptionsString(request.optionNames);
    status.KeepWorse(desc->AddOptions(model, requested));
    desc->CodeIntoRaw(image);
    serialNumberAddress = desc->GetSerialEndAddr();
    return status;
}

DDrStatus MvDrvEepromImage::Interpret(const int32_t* image, Reading& reading, const TextBuffer& serialText,
                                      const TextBuffer& options, uint8_t* tdcCorrections,
                                      const TextBuffer& versionText)
{
    const std::unique_ptr<DDrDesc> desc = DDrDescManager::new_DDrDesc(image);
    if (desc == nullptr) {
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    }
    reading.decoded = true;
    reading.serialNumber = desc->GetSerialEnd();
    const DDrModel model = DDrModelList::GetModelFromName(desc->GetIdentifier());
    reading.modelIndex = static_cast<int32_t>(model.modelId);
    reading.cpldNumber = CpldNumberOf(*desc, model);

    // The first text cut is the one reported: its parameter status outranks
    // the later ones whatever their codes.
    DDrStatus cut(VI_SUCCESS);
    const auto keepFirstCut = [&cut](const DDrStatus& copy) {
        if (cut.GetCode() == VI_SUCCESS) {
            cut = copy;
        }
    };
    keepFirstCut(CopyText(serialText, desc->GetSerialBegin()));
    std::string enabled;
    desc->GetEnabledOptions(static_cast<uint32_t>(model.modelId), enabled);
    keepFirstCut(CopyText(options, enabled));
    desc->GetTdcCorrections(tdcCorrections, NbrTdcCorrections);
    if (versionText.text != nullptr) {
        keepFirstCut(CopyText(versionText, VersionTextOf(*desc)));
    }
    return cut;
}

DDrStatus MvDrvEepromImage::VarsInfo(const int32_t* image, uint32_t wordIndex, const TextBuffer& text)
{
    const std::unique_ptr<DDrDesc> desc = DDrDescManager::new_DDrDesc(image);
    if (desc == nullptr) {
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    }
    std::string words;
    return CopyText(text, desc->InterpretFromRaw(static_cast<int32_t>(wordIndex), words));
}

DDrStatus MvDrvEepromImage::LayoutVersion(uint32_t modelIndex, const TextBuffer& text)
{
    const std::unique_ptr<DDrDesc> desc =
        DDrDescManager::new_DDrDesc("CH000", 0, 0, DDrModelList::GetModel(modelIndex), nullptr, nullptr);
    if (desc == nullptr) {
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    }
    return CopyText(text, VersionTextOf(*desc));
}

DDrStatus MvDrvEepromImage::ModelRow(uint32_t modelIndex, MvModelInfo& info, const TextBuffer& optionNames)
{
    const DDrModel model = DDrModelList::GetModel(modelIndex);
    info.name = model.name;
    info.modelIndex = static_cast<int32_t>(model.modelId);
    info.selfTestClass = model.selfTestClass;
    info.family = model.family;
    info.iface = static_cast<int32_t>(model.iface);
    info.altVendor = model.altVendor == 1 ? 1 : 0;
    info.devType = static_cast<int32_t>(model.devType);
    info.windowSize = model.windowSize;
    info.cpldNbrInEeprom = model.isCpldNbrInEeprom() ? 1 : 0;
    info.reserved = 0;
    std::string names;
    const DDrStatus status = DDrModelList::GetModelOptions(static_cast<uint32_t>(model.modelId), names);
    if (status.GetCode() != VI_SUCCESS) {
        return status;
    }
    return CopyText(optionNames, names);
}
