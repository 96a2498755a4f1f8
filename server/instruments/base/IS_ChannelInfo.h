#pragma once

#include "Z_String.h"

#include <atomic>
#include <cstdint>

// The record the server keeps of one channel of an instrument: its names,
// comment, unit, attenuation, scale factors and offsets and whether it is in
// use. The software attributes read and write it.
class IS_ChannelInfo
{
public:
    explicit IS_ChannelInfo(int32_t number);

    int32_t Number() const { return m_number; }
    const Z_String& Name() const { return m_name; }
    void SetName(const Z_String& name) { m_name = name; }
    const Z_String& SetupName() const { return m_setupName; }
    void SetSetupName(const Z_String& name) { m_setupName = name; }
    const Z_String& Comment() const { return m_comment; }
    // An empty text is stored as "-".
    void SetComment(const Z_String& comment);
    const Z_String& Unit() const { return m_unit; }
    void SetUnit(const Z_String& unit) { m_unit = unit; }
    double AttenuationFactor() const { return m_attenuationFactor; }
    double Attenuation() const { return m_attenuationDb; }
    // Stores the dB value and the linear factor 10^(dB/20), rounded to 10
    // significant digits.
    void SetAttenuation(double db);
    double ScaleFactor() const { return m_scaleFactor; }
    void SetScaleFactor(double value) { m_scaleFactor = value; }
    double Scale2ndFactor() const { return m_scale2ndFactor; }
    void SetScale2ndFactor(double value) { m_scale2ndFactor = value; }
    double ScaleOffset() const { return m_scaleOffset; }
    void SetScaleOffset(double value) { m_scaleOffset = value; }
    double TimeOffset() const { return m_timeOffset; }
    void SetTimeOffset(double value) { m_timeOffset = value; }
    double Time2ndOffset() const { return m_time2ndOffset; }
    void SetTime2ndOffset(double value) { m_time2ndOffset = value; }
    double Time3rdOffset() const { return m_time3rdOffset; }
    void SetTime3rdOffset(double value) { m_time3rdOffset = value; }
    double Baseline() const { return m_baseline; }
    void SetBaseline(double value) { m_baseline = value; }
    double Hysteresis() const { return m_hysteresis; }
    void SetHysteresis(double value) { m_hysteresis = value; }
    bool IsUsed() const { return m_used != 0; }
    void SetUsed(bool used) { m_used = used ? 1 : 0; }

private:
    int32_t m_number;
    Z_String m_name;
    Z_String m_setupName = "none";
    Z_String m_comment = "-";
    Z_String m_unit = "V";
    double m_attenuationFactor = 1.0;
    double m_attenuationDb = 0.0;
    double m_scaleFactor = 1.0;
    double m_scale2ndFactor = 1.0;
    double m_scaleOffset = 0.0;
    double m_timeOffset = 0.0;
    double m_time2ndOffset = 0.0;
    double m_time3rdOffset = 0.0;
    double m_baseline = 0.0;
    double m_hysteresis = 0.0;
    // A client switches the channel in the server's thread while the
    // auto-store's thread counts the channels it stores.
    std::atomic<uint8_t> m_used{1};
};
