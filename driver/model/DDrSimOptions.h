#pragma once

#include <cstdint>
#include <set>
#include <string>

class DDrStatus;

// The simulation options that shape every simulated module created after
// them: sync-bus simulation and placement flags, and the model options their
// simulated descriptors carry.
class DDrSimOptions
{
public:
    DDrSimOptions() = default;
    DDrSimOptions(const DDrSimOptions& other) = default;
    DDrSimOptions& operator=(const DDrSimOptions& other) = default;
    DDrSimOptions(DDrSimOptions&& other) noexcept = default;
    DDrSimOptions& operator=(DDrSimOptions&& other) noexcept = default;

    void Copy(const DDrSimOptions& other);
    void Clear();

    // Replaces the whole content from a text of keywords and option names
    // separated by blanks, commas, tabs or newlines. Unknown words give
    // MORVANE_WARN_SIMOPTION_STRING_UNKNOWN and leave the other words in force.
    // A text that cannot be decoded for want of memory leaves the content as
    // it was.
    DDrStatus DecodeSimulatedOptionsString(const char* text);

    bool IsZkbusSim() const { return m_zkbusSim; }
    bool IsYF383Crate() const { return m_yf383Crate; }
    bool IsNoConnect() const { return m_noConnect; }
    bool IsNotContiguous() const { return m_notContiguous; }
    const std::set<uint32_t>& GetOptions() const { return m_options; }
    uint32_t GetNbrOptions() const { return static_cast<uint32_t>(m_options.size()); }

private:
    // Adds the words of the text to a cleared object.
    DDrStatus DecodeWords(const char* text);
    bool DecodeKeyword(const std::string& word);

    bool m_zkbusSim = false;
    bool m_yf383Crate = false;
    bool m_noConnect = false;
    bool m_notContiguous = false;
    std::set<uint32_t> m_options;
};
