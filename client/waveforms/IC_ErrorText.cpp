#include "IC_ErrorText.h"

#include "IC_Status.h"
#include "MVP_WriteOnlyFileStorage.h"

#include <QObject>

QString IC_ErrorText::Of(uint32_t status, const char* message)
{
    return MVP_WriteOnlyFileStorage::ErrorText(static_cast<int32_t>(status), QObject::tr(message));
}

QString IC_ErrorText::Waveform(const char* message)
{
    return Of(IC_Status::WaveformError, message);
}

QString IC_ErrorText::StaticData(const char* message)
{
    return Of(IC_Status::StaticDataError, message);
}

QString IC_ErrorText::Identifier(const char* message)
{
    return Of(IC_Status::BadTraceIdentifier, message);
}
