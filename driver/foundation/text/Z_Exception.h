#pragma once

#include "Z_String.h"

#include <cstdint>
#include <exception>

// The exception of the system's base classes: a 32-bit error code, a
// message, where it was raised, and the text joining them. The subclass
// states the severity.
class Z_Exception : public std::exception
{
public:
    // The codes the base classes raise themselves (0x800AGGNN).
    static constexpr uint32_t AssertionFailed = 0x800A1002u;
    static constexpr uint32_t PropertySyntaxError = 0x800A1201u;
    static constexpr uint32_t PropertyIllegalUse = 0x800A1202u;
    static constexpr uint32_t PropertyWrongType = 0x800A1203u;
    static constexpr uint32_t PropertyInputText = 0x800A1204u;

    Z_Exception(const Z_String& message, uint32_t code, const char* file, int32_t line);
    Z_Exception(const char* message, uint32_t code, const char* file, int32_t line);
    Z_Exception(const Z_String& message, uint32_t code);
    Z_Exception(const char* message, uint32_t code);
    Z_Exception(const Z_Exception& other) = default;
    ~Z_Exception() override;

    const char* what() const noexcept override;
    virtual uint32_t ErrorCode() const;
    virtual const Z_String& ErrorMessage() const;
    virtual const Z_String& File() const;
    virtual int32_t Line() const;
    virtual const Z_String& Text() const;

private:
    uint32_t m_code;
    Z_String m_message;
    Z_String m_file;
    int32_t m_line;
    Z_String m_text;
};
