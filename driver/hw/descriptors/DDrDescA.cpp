#include "DDrDescA.h"

#include <algorithm>
#include <vector>

#include "DDrModel.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlCrc.h"
#include "UTlCrt.h"

namespace {

// The option codes of the acquisition-memory sizes.
constexpr uint32_t FirstMemoryOption = 21;
constexpr uint32_t LastMemoryOption = 51;

} // namespace

void DDrDescA::BuildConfiguration(const char*, int32_t, int16_t, const DDrModel&, const uint8_t*,
                                  const uint16_t*)
{
    ClearAll();
    m_decoded = true;
}

void DDrDescA::CodeIntoRaw(int32_t* image) const
{
    std::fill_n(image, DDrDescVarA::NbrRawWords, 0);
    for (const auto& [key, var] : m_vars) {
        var->PutToRaw(image);
    }
}

void DDrDescA::DecodeFromRaw(const int32_t* image)
{
    ClearAll();
    for (const auto& [key, var] : m_vars) {
        var->GetFromRaw(image);
    }
    m_decoded = true;
}

void DDrDescA::ClearAll()
{
    m_decoded = false;
    for (const auto& [key, var] : m_vars) {
        var->Clear();
    }
}

DDrStatus DDrDescA::AddOptions(const DDrModel& model, const DDrSimOptions& requested)
{
    std::vector<uint32_t> offered;
    for (const uint32_t code : requested.GetOptions()) {
        const bool found =
            std::any_of(model.options.begin(), model.options.end(),
                        [code](const MvModelOption& slot) { return slot.id != 0 && slot.id == code; });
        if (found) {
            offered.push_back(code);
        }
    }
    DDrStatus result(VI_SUCCESS);
    if (offered.size() != requested.GetOptions().size()) {
        result = DDrStatus(MORVANE_WARN_SIMOPTION_STRING_UNKNOWN);
    }
    for (const uint32_t code : offered) {
        AddOption(DDrModelList::GetOption(code));
    }
    return result;
}

void DDrDescA::GetEnabledOptions(uint32_t modelId, std::string& text) const
{
    auto appendWhenPresent = [this, &text](const MvModelOption& option) {
        if (!IsOptionPresent(option)) {
            return;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += option.name;
    };
    if (modelId != 0) {
        for (const MvModelOption& option : DDrModelList::GetModel(modelId).options) {
            if (option.id != 0) {
                appendWhenPresent(option);
            }
        }
        return;
    }
    for (uint32_t code = 0; code < DDrModelList::NbrOptions; ++code) {
        appendWhenPresent(DDrModelList::GetOption(code));
    }
}

bool DDrDescA::HasMemoryOption() const
{
    for (uint32_t code = FirstMemoryOption; code <= LastMemoryOption; ++code) {
        if (IsOptionPresent(DDrModelList::GetOption(code))) {
            return true;
        }
    }
    return false;
}

bool DDrDescA::Interpret(const DDrDescVarA* var, int32_t word, bool addressDone, std::string& text) const
{
    bool appended = false;
    char piece[32];
    for (int32_t index = 0; index < var->GetArraySize(); ++index) {
        const int32_t elementWord =
            var->GetAddressBase() + (var->GetAddressFine() + var->GetNbBits() * index) / 32;
        if (elementWord != word) {
            continue;
        }
        if (!addressDone) {
            if (UTlCrt::snprintf(piece, sizeof piece, "Addr 0x%.4x: ", static_cast<unsigned>(word)) > 0) {
                text += piece;
            }
            addressDone = true;
        }
        text += var->GetName();
        if (var->GetArraySize() >= 2) {
            text += '[' + std::to_string(index) + ']';
        }
        text += '=';
        var->GetValAsString(index, text);
        appended = true;
    }
    return appended;
}

std::string& DDrDescA::InterpretFromRaw(int32_t word, std::string& text) const
{
    bool addressDone = false;
    for (const auto& [key, var] : m_vars) {
        if (Interpret(var, word, addressDone, text)) {
            addressDone = true;
        }
    }
    return text;
}

uint32_t DDrDescA::CrcOfWords(const UTlCrc& crc, const int32_t* image, int32_t count)
{
    std::vector<signed char> bytes;
    bytes.reserve(static_cast<std::size_t>(count) * 4);
    for (int32_t index = 0; index < count; ++index) {
        const uint32_t word = static_cast<uint32_t>(image[index]);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<signed char>((word >> shift) & 0xFFu));
        }
    }
    return static_cast<uint32_t>(crc.Calculate(bytes.data(), static_cast<unsigned>(bytes.size())));
}

int32_t DDrDescA::GetTdcCorrections(uint8_t*, int32_t) const
{
    return 0;
}
