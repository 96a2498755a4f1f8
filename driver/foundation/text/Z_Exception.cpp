#include "Z_Exception.h"

namespace {

Z_String ExceptionText(const Z_String& message, uint32_t code, const Z_String& file, int32_t line)
{
    Z_String codePart;
    if (code == Z_Exception::AssertionFailed) {
        codePart = " assertion failed!\n\nFile: ";
    } else {
        codePart.Format("\n(Error code = 0x%x)\nFile: ", code);
    }
    Z_String linePart;
    linePart.Format("\nLine: %d", line);
    return message + codePart + file + linePart;
}

} // namespace

Z_Exception::Z_Exception(const Z_String& message, uint32_t code, const char* file, int32_t line)
    : m_code(code), m_message(message), m_file(file != nullptr ? file : "unknown"), m_line(line),
      m_text(ExceptionText(m_message, m_code, m_file, m_line))
{}

Z_Exception::Z_Exception(const char* message, uint32_t code, const char* file, int32_t line)
    : Z_Exception(Z_String(message), code, file, line)
{}

Z_Exception::Z_Exception(const Z_String& message, uint32_t code) : Z_Exception(message, code, "unknown", 0) {}

Z_Exception::Z_Exception(const char* message, uint32_t code)
    : Z_Exception(Z_String(message), code, "unknown", 0)
{}

Z_Exception::~Z_Exception() = default;

const char* Z_Exception::what() const noexcept
{
    return m_text.Data();
}

uint32_t Z_Exception::ErrorCode() const
{
    return m_code;
}

const Z_String& Z_Exception::ErrorMessage() const
{
    return m_message;
}

const Z_String& Z_Exception::File() const
{
    return m_file;
}

int32_t Z_Exception::Line() const
{
    return m_line;
}

const Z_String& Z_Exception::Text() const
{
    return m_text;
}
