#pragma once

#include <string>
#include <vector>

namespace wdm {

// The security of a device object: a protected discretionary list of
// allow entries, given in the descriptor language "D:P(A;;GA;;;SY)...",
// checked against the groups of the caller's token when the device is
// opened. A device created without one admits every caller.
class SecurityDescriptor
{
public:
    // False, leaving the descriptor unchanged, for a text it cannot read.
    bool Parse(const std::u16string& sddl);
    bool Admits(const std::vector<std::string>& callerGroups) const;
    bool IsSet() const { return m_set; }

private:
    bool m_set = false;
    std::vector<std::string> m_allowed;
};

} // namespace wdm
