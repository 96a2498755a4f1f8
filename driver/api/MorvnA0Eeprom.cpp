// The service functions on EEPROM images and the model table: each logs its
// call, checks its arguments in order, tests the safety lock where the
// function says so and hands the work to MvDrvEepromImage. An allocation
// that fails anywhere below answers that the system is out of memory: a C
// caller cannot catch an exception.
#include "MvDrvA0Eeprom.h"

#include "DDrLog.h"
#include "DDrModel.h"
#include "DDrModelList.h"
#include "DDrStatus.h"
#include "MvDrvDeviceService.h"
#include "MvDrvEepromImage.h"
#include "MvDrvFrame.h"
#include "MvStatusCodes.h"

namespace {

using Image = MvDrvEepromImage;

constexpr uint32_t LastModelIndex = DDrModelList::NbrModels - 1;
constexpr uint32_t LargestSerialNumber = 0x3FFFFFFD;
constexpr uint32_t LargestCpldNumber = 999999999;
constexpr uint32_t EepromImageBytes = 512;
constexpr uint32_t LargestBuildImageBytes = 515;
constexpr uint32_t ImageWordsExplained = 512;

ViStatus Answered(const DDrStatus& status)
{
    return status.DDrLogApi_status();
}

const char* TextOrNull(const char* text)
{
    return text != nullptr ? text : "(null)";
}

const void* PointerOf(const void* pointer)
{
    return pointer;
}

int LoggedNumber(uint32_t value)
{
    return static_cast<int>(value);
}

} // namespace

ViStatus MorvnA0_eepromBuildEx(ViUInt32 modelIndex, ViConstString serialText, ViUInt32 serialNumber,
                               ViUInt32 cpldNumber, ViConstString optionNames, const ViUInt8* tdcCorrections,
                               const ViUInt16* reserved, ViInt32* image, ViUInt32 imageSize,
                               ViInt32* serialNumberAddress)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_eepromCode(%d, %s, %d, %d, '%s', %p, %p, %p, %d, %p)\n",
                  LoggedNumber(modelIndex), TextOrNull(serialText), LoggedNumber(serialNumber),
                  LoggedNumber(cpldNumber), TextOrNull(optionNames), PointerOf(tdcCorrections),
                  PointerOf(image), PointerOf(reserved), LoggedNumber(imageSize),
                  PointerOf(serialNumberAddress));
        if (modelIndex > LastModelIndex) {
            return Answered(VI_ERROR_PARAMETER1);
        }
        if (serialText == nullptr) {
            return Answered(VI_ERROR_PARAMETER2);
        }
        if (serialNumber > LargestSerialNumber) {
            return Answered(VI_ERROR_PARAMETER3);
        }
        if (tdcCorrections == nullptr) {
            return Answered(VI_ERROR_PARAMETER6);
        }
        if (image == nullptr) {
            return Answered(VI_ERROR_PARAMETER8);
        }
        if (imageSize < EepromImageBytes || imageSize > LargestBuildImageBytes) {
            return Answered(MORVANE_ERROR_PARAMETER9);
        }
        if (serialNumberAddress == nullptr) {
            return Answered(MORVANE_ERROR_PARAMETER10);
        }
        if (MvDrvDeviceService::SafetyLockOn()) {
            return Answered(MORVANE_ERROR_NO_ACCESS);
        }
        if (DDrModelList::GetModel(modelIndex).isCpldNbrInEeprom() && cpldNumber > LargestCpldNumber) {
            return Answered(VI_ERROR_PARAMETER4);
        }
        const Image::BuildRequest request{modelIndex, serialText,  serialNumber,
                                          cpldNumber, optionNames, tdcCorrections};
        return Answered(Image::Build(request, image, *serialNumberAddress));
    });
}

ViStatus MorvnA0_eepromInterpretEx(const ViInt32* image, ViUInt32 imageSize, ViInt32* modelIndex,
                                   ViChar* serialText, ViInt32 serialTextSize, ViInt32* serialNumber,
                                   ViInt32* cpldNumber, ViChar* options, ViInt32 optionsSize,
                                   ViChar* tdcCorrections, ViUInt32 tdcCorrectionsSize, ViInt16* reserved1,
                                   ViUInt32 reserved2, ViChar* versionText, ViInt32 versionTextSize)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_eepromInterpretEx(%p, %d, %p, %p, %p, %p, %d, %p, %d, %p, %d, %p, %d)\n",
                  PointerOf(image), LoggedNumber(imageSize), PointerOf(modelIndex), PointerOf(serialNumber),
                  PointerOf(cpldNumber), PointerOf(options), optionsSize, PointerOf(tdcCorrections),
                  LoggedNumber(tdcCorrectionsSize), PointerOf(reserved1), LoggedNumber(reserved2),
                  PointerOf(versionText), versionTextSize);
        if (image == nullptr) {
            return Answered(VI_ERROR_PARAMETER1);
        }
        if (imageSize < EepromImageBytes) {
            return Answered(VI_ERROR_PARAMETER2);
        }
        if (modelIndex == nullptr) {
            return Answered(VI_ERROR_PARAMETER3);
        }
        if (serialText == nullptr) {
            return Answered(VI_ERROR_PARAMETER4);
        }
        if (serialNumber == nullptr) {
            return Answered(VI_ERROR_PARAMETER6);
        }
        if (cpldNumber == nullptr) {
            return Answered(VI_ERROR_PARAMETER7);
        }
        if (options == nullptr) {
            return Answered(VI_ERROR_PARAMETER8);
        }
        if (tdcCorrections == nullptr) {
            return Answered(MORVANE_ERROR_PARAMETER10);
        }
        if (tdcCorrectionsSize < static_cast<ViUInt32>(Image::NbrTdcCorrections)) {
            return Answered(MORVANE_ERROR_PARAMETER11);
        }
        if (MvDrvDeviceService::SafetyLockOn()) {
            return Answered(MORVANE_ERROR_NO_ACCESS);
        }
        Image::Reading reading;
        const DDrStatus status = Image::Interpret(
            image, reading, {serialText, serialTextSize, VI_ERROR_PARAMETER4},
            {options, optionsSize, MORVANE_ERROR_PARAMETER9}, reinterpret_cast<uint8_t*>(tdcCorrections),
            {versionText, versionTextSize, MORVANE_ERROR_PARAMETER15});
        if (reading.decoded) {
            *modelIndex = reading.modelIndex;
            *serialNumber = reading.serialNumber;
            *cpldNumber = reading.cpldNumber;
        }
        return Answered(status);
    });
}

ViStatus MorvnA0_eepromGetVarsInfo(const ViInt32* image, ViUInt32 imageSize, ViUInt32 wordIndex, ViChar* text,
                                   ViInt32 textSize)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_eepromGetVarsInfo(%p, %d, %d, %p, %d)\n", PointerOf(image),
                  LoggedNumber(imageSize), LoggedNumber(wordIndex), PointerOf(text), textSize);
        if (image == nullptr) {
            return Answered(VI_ERROR_PARAMETER1);
        }
        if (imageSize < EepromImageBytes) {
            return Answered(VI_ERROR_PARAMETER2);
        }
        if (wordIndex >= ImageWordsExplained) {
            return Answered(VI_ERROR_PARAMETER3);
        }
        if (text == nullptr) {
            return Answered(VI_ERROR_PARAMETER4);
        }
        if (MvDrvDeviceService::SafetyLockOn()) {
            return Answered(MORVANE_ERROR_NO_ACCESS);
        }
        return Answered(Image::VarsInfo(image, wordIndex, {text, textSize, MORVANE_ERROR_BUFFER_OVERFLOW}));
    });
}

ViStatus MorvnA0_eepromGetInfo(ViUInt32 modelIndex, ViInt32 reserved, ViChar* text, ViInt32 textSize)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_eepromGetInfo(%d, %d, %p, %d)\n", LoggedNumber(modelIndex), reserved,
                  PointerOf(text), textSize);
        if (modelIndex > LastModelIndex) {
            return Answered(VI_ERROR_PARAMETER1);
        }
        if (reserved != 0) {
            return Answered(VI_ERROR_PARAMETER2);
        }
        if (text == nullptr) {
            return Answered(VI_ERROR_PARAMETER3);
        }
        if (textSize <= 0) {
            return Answered(VI_ERROR_PARAMETER4);
        }
        return Answered(Image::LayoutVersion(modelIndex, {text, textSize, MORVANE_ERROR_BUFFER_OVERFLOW}));
    });
}

ViStatus MorvnA0_eepromGetMvModel(ViUInt32 modelIndex, MvModelInfo* info, ViChar* optionNames,
                                  ViInt32 optionNamesSize)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_eepromGetMvModel(%d, %p)\n", LoggedNumber(modelIndex), PointerOf(info));
        if (modelIndex > LastModelIndex) {
            return Answered(VI_ERROR_PARAMETER1);
        }
        if (info == nullptr) {
            return Answered(VI_ERROR_PARAMETER2);
        }
        if (optionNames == nullptr) {
            return Answered(VI_ERROR_PARAMETER3);
        }
        if (MvDrvDeviceService::SafetyLockOn()) {
            return Answered(MORVANE_ERROR_NO_ACCESS);
        }
        return Answered(
            Image::ModelRow(modelIndex, *info, {optionNames, optionNamesSize, VI_ERROR_PARAMETER4}));
    });
}
