#include "SecurityDescriptor.h"

#include <algorithm>

namespace wdm {

namespace {

// An allow entry "(A;;<rights>;;;<SID>)": flags, object types and the
// inherited object type stay empty.
bool ParseAllowEntry(const std::string& entry, std::string& sid)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end = entry.find(';'); end != std::string::npos; end = entry.find(';', start)) {
        fields.push_back(entry.substr(start, end - start));
        start = end + 1;
    }
    fields.push_back(entry.substr(start));
    if (fields.size() != 6 || fields[0] != "A" || !fields[1].empty() || fields[2].empty() ||
        !fields[3].empty() || !fields[4].empty() || fields[5].empty()) {
        return false;
    }
    sid = fields[5];
    return true;
}

} // namespace

bool SecurityDescriptor::Parse(const std::u16string& sddl)
{
    std::string text;
    for (char16_t c : sddl) {
        if (c > 0x7F) {
            return false;
        }
        text.push_back(static_cast<char>(c));
    }
    const std::string prefix = "D:P";
    if (text.rfind(prefix, 0) != 0) {
        return false;
    }
    std::vector<std::string> allowed;
    size_t position = prefix.size();
    while (position < text.size()) {
        const size_t close = text.find(')', position);
        if (text[position] != '(' || close == std::string::npos) {
            return false;
        }
        std::string sid;
        if (!ParseAllowEntry(text.substr(position + 1, close - position - 1), sid)) {
            return false;
        }
        allowed.push_back(sid);
        position = close + 1;
    }
    m_allowed = std::move(allowed);
    m_set = true;
    return true;
}

bool SecurityDescriptor::Admits(const std::vector<std::string>& callerGroups) const
{
    if (!m_set) {
        return true;
    }
    return std::any_of(callerGroups.begin(), callerGroups.end(), [this](const std::string& group) {
        return std::find(m_allowed.begin(), m_allowed.end(), group) != m_allowed.end();
    });
}

} // namespace wdm
