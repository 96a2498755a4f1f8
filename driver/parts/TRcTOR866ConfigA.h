#pragma once

#include <cstdint>
#include <string>

class TRcBoardConfA;

// The five port words of a TOR866 chip for one way of wiring it: AB-port
// power enable, AB-port setting, AB-port processing, Y-port power enable and
// Y-port setting. The derived classes compute the words for their board
// kind; a configuration is a value the chip copies.
class TRcTOR866ConfigA
{
public:
    enum Type : int32_t
    {
        Invalid = 0,
        Single_x1 = 1,
        Interlaced_x2 = 2,
        Interlaced_x4 = 3,
        CascadedMaster = 4,
        CascadedSlave_Pos1 = 5,
        CascadedSlave_Pos1_Last = 6,
        CascadedSlave_Pos2 = 7,
        CascadedSlave_Pos2_Last = 8,
        CascadedSlave_Pos3_Last = 9,
        Single_x1_B = 10,
        Single_x2_B = 11,
        Generator = 12,
    };

    static constexpr int32_t NbrWords = 5;
    static constexpr int32_t AbPortPowerEnable = 0;
    static constexpr int32_t AbPortSetting = 1;
    static constexpr int32_t AbPortProcessing = 2;
    static constexpr int32_t YPortPowerEnable = 3;
    static constexpr int32_t YPortSetting = 4;

    TRcTOR866ConfigA() = default;
    explicit TRcTOR866ConfigA(Type type) : m_type(type) {}
    TRcTOR866ConfigA(const TRcTOR866ConfigA&) = default;
    TRcTOR866ConfigA& operator=(const TRcTOR866ConfigA&) = default;
    virtual ~TRcTOR866ConfigA() = default;

    // Stores and returns the type's name, "Invalid" for a value outside the
    // types.
    const std::string& GetInfo();
    // The name of a type, "Invalid" for a value outside the types; the
    // memory controllers that wire their ports the same way share it.
    static const char* GetTypeName(int32_t type);
    // The place of a controller in a cascade of perAdc controllers per
    // converter: the master at position 0, else the slave type of its index
    // on the board (Invalid past index 3).
    static Type CascadeType(int32_t position, int32_t perAdc, int32_t index);

    void EnablePortA();
    void EnablePortB0B1_ckB0B1();
    void EnablePortB0B1_ckB();
    // Disabled clears the Y-port power bits, else they are set.
    void EnablePortY(bool disable);

    Type GetType() const { return m_type; }
    const std::string& GetText() const { return m_text; }
    uint32_t GetWord(int32_t index) const { return m_words[index]; }

protected:
    // Replaces the bits of the mask, shifted to the field's place, by the
    // value.
    void SetField(int32_t word, uint32_t mask, int32_t shift, uint32_t value);
    void SetBits(int32_t word, uint32_t bits) { m_words[word] |= bits; }

    Type m_type = Invalid;
    std::string m_text;
    uint32_t m_words[NbrWords] = {};
};

// The words of a digitizer board whose chips take the converters' data on
// the A port or, cascaded, from the previous chip on the B ports.
class TRcTOR866ConfigStd : public TRcTOR866ConfigA
{
public:
    TRcTOR866ConfigStd(Type type, const TRcBoardConfA& conf, int32_t firCoef);
};

class TRcTOR866ConfigQW1066 : public TRcTOR866ConfigA
{
public:
    TRcTOR866ConfigQW1066(Type type, const TRcBoardConfA& conf);
};

class TRcTOR866ConfigQNT8677 : public TRcTOR866ConfigA
{
public:
    TRcTOR866ConfigQNT8677(Type type, const TRcBoardConfA& conf);
};

class TRcTOR866ConfigKV3966 : public TRcTOR866ConfigA
{
public:
    TRcTOR866ConfigKV3966(Type type, const TRcBoardConfA& conf);
};

// The words of a chip that plays a generator waveform on its Y port.
class TRcTOR866ConfigGEn : public TRcTOR866ConfigA
{
public:
    TRcTOR866ConfigGEn(Type type, int32_t sparser);
};
