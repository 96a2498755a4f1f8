#include "MvMeasTextBuffer.h"

#include "MvMeasStd.h"

ViStatus MvMeasTextBuffer::Copy(const char* text, char* buffer, int32_t length)
{
    if (buffer == nullptr || length < 1) {
        return MVMEAS_ERR_INVALID_PARAMETER;
    }
    bool ended = false;
    for (int32_t position = 0; position < length; ++position) {
        ended = ended || text[position] == '\0';
        buffer[position] = ended ? '\0' : text[position];
    }
    buffer[length - 1] = '\0';
    return MVMEAS_SUCCESS;
}
