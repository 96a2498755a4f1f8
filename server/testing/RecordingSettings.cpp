#include "RecordingSettings.h"

#include "Z_Property.h"

Z_Property& RecordingSettings::AppendSettings(Z_Property& out, IS_InstrumentBase*)
{
    out.AddProperty("recorded", static_cast<int32_t>(m_writes.size()));
    return out;
}

double RecordingSettings::NextAllowedValue(IS_InstrumentBase*, int32_t, const Z_String&, double value)
{
    ++m_nextCalls;
    return m_next(value);
}

bool RecordingSettings::IsAllowedValue(IS_InstrumentBase*, int32_t, const Z_String&, double)
{
    return true;
}

void RecordingSettings::SetStored(const QString& qualifiedName, double value, const char* text)
{
    m_stored[qualifiedName] = Stored{value, Z_String(text)};
}

int32_t RecordingSettings::Recorded(const QString& key, double* value, Z_String* text)
{
    m_writes.append(QStringLiteral("%1=%2|%3").arg(key).arg(*value).arg(QString::fromLatin1(text->Data())));
    const auto status = m_statuses.find(key);
    if (status != m_statuses.end() && status->second != 0) {
        return status->second;
    }
    m_stored[key] = Stored{*value, *text};
    return 0;
}

int32_t RecordingSettings::SetValueByName(IS_InstrumentBase*, uint32_t, const Z_String& qualifiedName,
                                          double* value, Z_String* text)
{
    const QString key = QString::fromLatin1(qualifiedName.Data());
    const int32_t status = Recorded(key, value, text);
    if (m_onNamedWrite) {
        m_onNamedWrite(key, *value, QString::fromLatin1(text->Data()));
    }
    return status;
}

int32_t RecordingSettings::SetValue(IS_InstrumentBase*, uint32_t, int32_t channel, const Z_String& name,
                                    double* value, Z_String* text)
{
    const QString key = QStringLiteral("<ch%1>%2").arg(channel).arg(QString::fromLatin1(name.Data()));
    const int32_t status = Recorded(key, value, text);
    if (m_onWrite) {
        m_onWrite(channel, QString::fromLatin1(name.Data()), *value);
    }
    return status;
}

int32_t RecordingSettings::GetValueByName(IS_InstrumentBase*, uint32_t, const Z_String& qualifiedName,
                                          double* value, Z_String* text)
{
    const auto found = m_stored.find(QString::fromLatin1(qualifiedName.Data()));
    if (found == m_stored.end()) {
        return static_cast<int32_t>(0x800A2501u);
    }
    *value = found->second.value;
    *text = found->second.text;
    return 0;
}

int32_t RecordingSettings::GetValue(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel,
                                    const Z_String& name, double* value, Z_String* text)
{
    const QString key = QStringLiteral("<ch%1>%2").arg(channel).arg(QString::fromLatin1(name.Data()));
    return GetValueByName(instrument, handle, Z_String(key.toLatin1().constData()), value, text);
}
