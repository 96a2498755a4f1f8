#pragma once

#include "Z_String.h"

#include <cstdint>

// The record the server keeps of one trigger source of an instrument:
// channel sources are numbered like their channels, the external inputs -1,
// -2 ... It holds the source's name, setup name, comment, threshold unit and
// thresholds, a state word and the serial number of the module it belongs
// to.
class IS_TrSrcInfo
{
public:
    IS_TrSrcInfo(int32_t number, bool level1Readable, bool level2Readable);

    int32_t Number() const { return m_number; }
    int32_t StateWord() const { return m_stateWord; }
    void SetStateWord(int32_t word) { m_stateWord = word; }
    uint32_t ModuleSerialNumber() const { return m_moduleSerial; }
    void SetModuleSerialNumber(uint32_t serial) { m_moduleSerial = serial; }
    const Z_String& Name() const { return m_name; }
    void SetName(const Z_String& name) { m_name = name; }
    const Z_String& SetupName() const { return m_setupName; }
    void SetSetupName(const Z_String& name) { m_setupName = name; }
    const Z_String& Comment() const { return m_comment; }
    // An empty text is stored as "-".
    void SetComment(const Z_String& comment);
    const Z_String& ThresholdUnit() const { return m_thresholdUnit; }
    void SetThresholdUnit(const Z_String& unit) { m_thresholdUnit = unit; }
    bool IsLevel1Readable() const { return m_level1Readable; }
    double Threshold1() const { return m_threshold1; }
    void SetThreshold1(double value) { m_threshold1 = value; }
    bool IsLevel2Readable() const { return m_level2Readable; }
    double Threshold2() const { return m_threshold2; }
    void SetThreshold2(double value) { m_threshold2 = value; }

private:
    int32_t m_number;
    int32_t m_stateWord = 0;
    uint32_t m_moduleSerial = 0;
    Z_String m_name;
    Z_String m_setupName = "none";
    Z_String m_comment = "-";
    Z_String m_thresholdUnit = "V";
    bool m_level1Readable;
    double m_threshold1 = 0.0;
    bool m_level2Readable;
    double m_threshold2 = 0.0;
};
