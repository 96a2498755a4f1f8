#include "IS_GetInstrumentInfoValue.h"

#include "MvDrvD1Service.h"
#include "Z_String.h"

#include <array>
#include <cstring>

namespace {
constexpr size_t InformationBufferSize = 256;
}

int32_t IS_ReadInstrumentInfoItem(uint32_t handle, const char* name, double* value)
{
    std::array<char, InformationBufferSize> answer{};
    const ViStatus status = MorvnD1_getInstrumentInfo(handle, name, answer.data());
    if (status >= 0) {
        int32_t word = 0;
        std::memcpy(&word, answer.data(), sizeof(word));
        *value = word;
    }
    return status;
}

int32_t IS_GetInstrumentInfoValue(uint32_t handle, int32_t, double* value, Z_String* text)
{
    const Z_String name = *text;
    const int32_t status = IS_ReadInstrumentInfoItem(handle, name.Data(), value);
    text->Clear();
    return status;
}
