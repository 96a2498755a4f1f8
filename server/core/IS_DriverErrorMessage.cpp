#include "IS_DriverErrorMessage.h"

#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

#include <QFile>

#include <vector>

namespace {

// A message is first read into the room most messages need; a longer one
// is read again into a buffer twice as large, up to a bound, since the
// driver cuts a message that does not fit and answers so.
constexpr size_t FirstMessageBufferSize = 256;
constexpr size_t MostMessageBufferSize = size_t{1} << 20;

} // namespace

int32_t IS_DriverErrorMessage(int32_t status, char* buffer, int32_t size)
{
    return Morvn_errorMessage(0, status, buffer, size);
}

int32_t IS_DriverErrorMessage(int32_t status, QString& message)
{
    return IS_DriverErrorMessage(0, status, message);
}

int32_t IS_DriverErrorMessage(uint32_t handle, int32_t status, QString& message)
{
    std::vector<char> buffer(FirstMessageBufferSize, '\0');
    for (;;) {
        const int32_t asked =
            Morvn_errorMessage(handle, status, buffer.data(), static_cast<ViInt32>(buffer.size()));
        buffer.back() = '\0';
        message = QFile::decodeName(buffer.data());
        if (asked != MORVANE_ERROR_BUFFER_OVERFLOW || buffer.size() >= MostMessageBufferSize) {
            return asked;
        }
        buffer.assign(2 * buffer.size(), '\0');
    }
}
