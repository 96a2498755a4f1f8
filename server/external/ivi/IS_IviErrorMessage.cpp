#include "IS_IviErrorMessage.h"

#include "IS_InstrumentIviScope.h"
#include "IS_IviLibraries.h"
#include "IS_Status.h"

#include <array>
#include <cstring>

int32_t IS_IviErrorMessage(IS_InstrumentIviScope* instrument, int32_t status, char* buffer, int32_t size)
{
    if (instrument == nullptr || buffer == nullptr || size <= 0) {
        return IS_Status::NullPointer;
    }
    const ViSession session = instrument->Handle();
    // The driver's texts are 256 bytes: they are read whole, then cut to
    // the caller's size.
    std::array<ViChar, 256> text = {};
    ViStatus result = 0;
    ViStatus code = 0;
    if (status == IS_Status::IviInstrumentStatus) {
        ViInt32 instrumentCode = 0;
        result = IS_IviLibraries::ErrorQuery(session, &instrumentCode, text.data());
        code = instrumentCode;
    } else {
        result = IS_IviLibraries::GetError(session, &code, static_cast<ViInt32>(text.size()), text.data());
    }
    text.back() = '\0';
    // Code 0: nothing was pending, and the text is the driver's word for
    // that ("No error"), not this status's. The report of the failed call
    // has usually fetched the scope's own error already.
    if (code == 0 || text[0] == '\0') {
        text.fill('\0');
        result = IS_IviLibraries::ErrorMessage(session, status, text.data());
        text.back() = '\0';
    }
    const size_t length = std::min(std::strlen(text.data()), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return result;
}
