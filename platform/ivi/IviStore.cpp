#include "IviStore.h"

#include <sstream>

namespace {

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        item = IviStore::Trim(item);
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

bool Fail(std::string* error, int line, const std::string& reason)
{
    if (error != nullptr) {
        *error = "line " + std::to_string(line) + ": " + reason;
    }
    return false;
}

} // namespace

std::string IviStore::Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool IviStore::Parse(const std::string& text, std::string* error)
{
    std::vector<Entry> entries;
    std::stringstream stream(text);
    std::string raw;
    int line = 0;
    while (std::getline(stream, raw)) {
        ++line;
        const std::string content = IviStore::Trim(raw);
        if (content.empty() || content[0] == '#') {
            continue;
        }
        if (content.front() == '[') {
            if (content.back() != ']' || content.size() < 3) {
                return Fail(error, line, "malformed section \"" + content + "\"");
            }
            Entry entry;
            entry.logicalName = Trim(content.substr(1, content.size() - 2));
            for (const Entry& known : entries) {
                if (known.logicalName == entry.logicalName) {
                    return Fail(error, line, "logical name \"" + entry.logicalName + "\" given twice");
                }
            }
            entries.push_back(entry);
            continue;
        }
        const auto equals = content.find('=');
        if (equals == std::string::npos) {
            return Fail(error, line, "no \"=\" in \"" + content + "\"");
        }
        if (entries.empty()) {
            return Fail(error, line, "key before the first logical name");
        }
        const std::string key = Trim(content.substr(0, equals));
        const std::string value = Trim(content.substr(equals + 1));
        Entry& entry = entries.back();
        if (key == "manufacturer") {
            entry.manufacturer = value;
        } else if (key == "model") {
            entry.model = value;
        } else if (key == "supportedModels") {
            entry.supportedModels = value;
        } else if (key == "serial") {
            entry.serial = value;
        } else if (key == "firmware") {
            entry.firmware = value;
        } else if (key == "resource") {
            entry.resource = value;
        } else if (key == "simulate") {
            if (value != "0" && value != "1") {
                return Fail(error, line, "simulate must be 0 or 1");
            }
            entry.simulate = value == "1";
        } else if (key == "channels") {
            entry.channels = SplitList(value);
        } else if (key == "commands") {
            if (value != "scpi" && value != "idn") {
                return Fail(error, line, "commands must be scpi or idn");
            }
            entry.scpi = value == "scpi";
        } else {
            return Fail(error, line, "unknown key \"" + key + "\"");
        }
    }
    m_entries = std::move(entries);
    return true;
}

const IviStore::Entry* IviStore::Find(const std::string& logicalName) const
{
    for (const Entry& entry : m_entries) {
        if (entry.logicalName == logicalName) {
            return &entry;
        }
    }
    return nullptr;
}
