#pragma once

#include <cstdint>
#include <string>

#include "DDrDescVarA.h"

class DDrSimOptions;
class DDrStatus;
class UTlCrc;
struct DDrModel;
struct MvModelOption;

// The abstract part of a module descriptor: a set of variables bound to bit
// fields of the raw EEPROM image, decoded from and coded into that image,
// printed word by word, and asked which model options the module carries.
class DDrDescA
{
public:
    DDrDescA() = default;
    DDrDescA(const DDrDescA&) = delete;
    DDrDescA& operator=(const DDrDescA&) = delete;
    virtual ~DDrDescA() = default;

    // The last two arguments are for the board descriptors of the families.
    virtual void BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                    const DDrModel& model, const uint8_t* data, const uint16_t* words);
    // Zeroes all 128 words of the image, then codes every registered variable.
    virtual void CodeIntoRaw(int32_t* image) const;
    virtual void DecodeFromRaw(const int32_t* image);
    virtual int32_t GetSerialEndAddr() const = 0;
    virtual std::string& GetEepromInfos(std::string& text) const = 0;
    virtual std::string& GetEepromVersion(std::string& text) const = 0;
    virtual bool IsValid() const = 0;
    virtual bool IsCrcOk() const = 0;
    virtual bool IsSameVersion(const DDrDescA& other) const = 0;
    virtual bool IsSupported() const = 0;
    virtual bool IsOptionPresent(const MvModelOption& option) const = 0;
    virtual bool IsCompatible(const DDrDescA& other) const = 0;
    virtual void AddOption(const MvModelOption& option) = 0;
    // The factory correction bytes of a time-to-digital module, at most
    // `size` of them copied into `bytes`; answers how many it copied, none
    // for a descriptor without them.
    virtual int32_t GetTdcCorrections(uint8_t* bytes, int32_t size) const;

    void Lock() { m_locked = true; }
    void Unlock() { m_locked = false; }
    bool IsLocked() const { return m_locked; }
    bool IsDecoded() const { return m_decoded; }
    void ClearAll();

    // Adds every requested option that the model offers; a requested option the
    // model does not offer gives MORVANE_WARN_SIMOPTION_STRING_UNKNOWN.
    DDrStatus AddOptions(const DDrModel& model, const DDrSimOptions& requested);
    // Appends the names of the options present, among the model's options (all
    // known options for model identifier 0), separated by ",".
    void GetEnabledOptions(uint32_t modelId, std::string& text) const;
    bool HasMemoryOption() const;

    // Prints the elements of one variable that lie in one word of the image.
    bool Interpret(const DDrDescVarA* var, int32_t word, bool addressDone, std::string& text) const;
    // Prints every registered variable that occupies one word of the image.
    std::string& InterpretFromRaw(int32_t word, std::string& text) const;

protected:
    DDrDescVarMap& Vars() { return m_vars; }
    const DDrDescVarMap& Vars() const { return m_vars; }
    // CRC-32 of the first count words of an image, each word least significant
    // byte first, whatever the byte order of the machine.
    static uint32_t CrcOfWords(const UTlCrc& crc, const int32_t* image, int32_t count);

private:
    DDrDescVarMap m_vars;
    bool m_decoded = false;
    bool m_locked = false;
};
