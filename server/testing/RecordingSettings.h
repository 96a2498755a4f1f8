#pragma once

#include "IS_InstrumentSettingsBase.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

// Settings that record every write by name ("name=value|text") and answer
// the status a test set for a name (0 otherwise); reads answer the values
// the test set. The next allowed value is what the test's function gives
// (by default its argument, as for an attribute without range table).
class RecordingSettings : public IS_InstrumentSettingsBase
{
public:
    struct Stored
    {
        double value = 0.0;
        Z_String text;
    };

    Z_Property& AppendSettings(Z_Property& out, IS_InstrumentBase* instrument) override;
    double NextAllowedValue(IS_InstrumentBase* instrument, int32_t channel, const Z_String& name,
                            double value) override;
    bool IsAllowedValue(IS_InstrumentBase* instrument, int32_t channel, const Z_String& name,
                        double value) override;
    int32_t SetValueByName(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& qualifiedName,
                           double* value, Z_String* text) override;
    int32_t SetValue(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, const Z_String& name,
                     double* value, Z_String* text) override;
    int32_t GetValueByName(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& qualifiedName,
                           double* value, Z_String* text) override;
    int32_t GetValue(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, const Z_String& name,
                     double* value, Z_String* text) override;

    void SetStatus(const QString& qualifiedName, int32_t status) { m_statuses[qualifiedName] = status; }
    void SetStored(const QString& qualifiedName, double value, const char* text = "");
    void SetNext(std::function<double(double)> next) { m_next = std::move(next); }
    // Called with (channel, name, value) after each channel write.
    void SetOnWrite(std::function<void(int32_t, const QString&, double)> onWrite)
    {
        m_onWrite = std::move(onWrite);
    }
    // Called with (qualified name, value, text) after each write by name.
    void SetOnNamedWrite(std::function<void(const QString&, double, const QString&)> onWrite)
    {
        m_onNamedWrite = std::move(onWrite);
    }
    const QStringList& Writes() const { return m_writes; }
    int NextCalls() const { return m_nextCalls; }

private:
    int32_t Recorded(const QString& key, double* value, Z_String* text);

    std::map<QString, int32_t> m_statuses;
    std::map<QString, Stored> m_stored;
    std::function<double(double)> m_next = [](double value) { return value; };
    std::function<void(int32_t, const QString&, double)> m_onWrite;
    std::function<void(const QString&, double, const QString&)> m_onNamedWrite;
    QStringList m_writes;
    int m_nextCalls = 0;
};
