#pragma once

#include <cstdint>
#include <string>

// The result of every operation of the driver library: a 32-bit code in the
// VISA/IVI style, the severity derived from it, and a request to treat a
// context-dependent code as critical. Results of sub-operations are merged
// with KeepWorse, so the most severe outcome reaches the exported function.
class DDrStatus
{
public:
    struct StatusString
    {
        int32_t code;
        const char* name;
        const char* message;
    };

    // Room for codes to come; a row with a null name ends the table.
    static constexpr int TableSize = 512;
    static const StatusString s_statusStrings[TableSize];

    DDrStatus() = default;
    // Not explicit: operations return bare codes wherever a status is expected.
    // Success, the most frequent result, is made inline: the merges of every
    // operation's result stay cheap.
    DDrStatus(int32_t code, bool criticalRequest = false)
    {
        if (code != 0 || criticalRequest) {
            Set(code, criticalRequest);
        }
    }

    void Set(int32_t code, bool criticalRequest);
    void Reset();
    void KeepWorse(const DDrStatus& other)
    {
        if (other.m_criticalRequest) {
            m_criticalRequest = true;
        }
        if (other.m_severity > m_severity) {
            m_code = other.m_code;
            m_severity = other.m_severity;
        } else if (other.m_severity == m_severity &&
                   static_cast<uint32_t>(other.m_code) >= static_cast<uint32_t>(m_code)) {
            m_code = other.m_code;
        }
    }

    int32_t GetCode() const { return m_code; }
    int32_t GetSeverity() const { return m_severity; }
    bool GetCriticalRequest() const { return m_criticalRequest; }
    std::string GetString() const;

    // The last step of every exported C function: the code it returns.
    int32_t DDrLogApi_status() const;

    bool operator==(const DDrStatus& other) const = default;

    static bool IsCriticalError(int32_t code, bool criticalRequest);
    static void InitStatics();
    static int32_t GetStatusCode(const char* name);
    static int32_t GetStatus(bool describe, int32_t code, char* buffer, uint32_t size);
    static std::string GetStatusString(int32_t code);
    static int32_t GetStatusDescription(int32_t code, char* buffer, uint32_t size);

private:
    int32_t m_code = 0;
    int32_t m_severity = 0;
    bool m_criticalRequest = false;
};
