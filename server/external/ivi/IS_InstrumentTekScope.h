#pragma once

#include "IS_InstrumentIviScope.h"

// The IviScope instrument of Tektronix scopes: SCPI commands through the
// specific driver session for the acquisition defaults at start, the
// front-panel lock, the horizontal and vertical settings of its attribute
// set and the waveforms kept inside the scope. Numbers go out with 15
// significant digits; a query is read up to 10 times while the scope
// reports an error of its own. A number's query whose reply holds no number
// fails as an unexpected response and leaves number and text unchanged.
class IS_InstrumentTekScope : public IS_InstrumentIviScope
{
public:
    explicit IS_InstrumentTekScope(std::unique_ptr<IS_IdentityBase> identity);
    // Stops the machines, sends "LOCK NON", then closes.
    ~IS_InstrumentTekScope() override;

    bool HasFrontPanelLock() const override;
    int32_t IsFrontPanelLocked(uint8_t& locked) override;
    int32_t LockFrontPanel(bool lock) override;
    std::unique_ptr<IS_InstrumentSettingsBase> NewClassSettings() override;
    int32_t GetTimeWindow(int32_t index, double* value, Z_String* text) override;

    int32_t CopyWaveformsToRef();
    // Only the file's folder and base name are used. A folder holding a
    // control character is refused (nothing sent); double quotes are
    // doubled inside the quoted SCPI text.
    int32_t SaveWaveforms(const QString& file);

    int32_t GetRecordLength(int32_t index, double* value, Z_String* text);
    int32_t SetRecordLength(int32_t index, double* value, Z_String* text);
    int32_t GetSampleRate(int32_t index, double* value, Z_String* text) override;
    int32_t SetSampleRate(int32_t index, double* value, Z_String* text) override;
    int32_t GetTrDelay(int32_t index, double* value, Z_String* text);
    int32_t SetTrDelay(int32_t index, double* value, Z_String* text);
    int32_t GetChannelFullScale(int32_t index, double* value, Z_String* text);
    int32_t SetChannelFullScale(int32_t index, double* value, Z_String* text);
    int32_t GetChannelOffset(int32_t index, double* value, Z_String* text);
    int32_t SetChannelOffset(int32_t index, double* value, Z_String* text);

    // A number as the scope's commands take it.
    static QString Number(double value);
    // The scope's folder of a file's folder: cleaned, backslashes, a
    // network path on the scope's drive, "C:" before a folder without drive.
    static QString ScopeFolder(const QString& file);

private:
    // The acquisition defaults after the settings are made; a failing
    // command leaves the later ones unsent and is neither reported nor
    // answered.
    void SendStartCommands();
    int32_t Command(const QString& command);
    // The reply without its terminator; the status of the last read.
    int32_t Query(const QString& query, QString& reply);
    int32_t QueryNumber(const char* operation, const QString& query, double* value, Z_String* text,
                        double scale, bool withText);
    int32_t SendNumber(const char* operation, const QString& command);
};
