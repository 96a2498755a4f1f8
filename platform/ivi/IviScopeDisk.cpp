#include "IviScopeDisk.h"

#include "IviCLocaleScope.h"

#include <cctype>

std::string IviScopeDisk::Clean(const std::string& path)
{
    std::string cleaned;
    for (char c : path) {
        const char separator = c == '/' ? '\\' : c;
        if (separator == '\\' && !cleaned.empty() && cleaned.back() == '\\') {
            continue;
        }
        cleaned.push_back(separator);
    }
    while (cleaned.size() > 2 && cleaned.back() == '\\') {
        cleaned.pop_back();
    }
    const bool drive = cleaned.size() >= 2 && std::isalpha(static_cast<unsigned char>(cleaned[0])) != 0 &&
                       cleaned[1] == ':' && (cleaned.size() == 2 || cleaned[2] == '\\');
    return drive ? cleaned : std::string();
}

// The disk's names have no letter case, and their letters are those of the
// "C" locale: a Turkish program's toupper keeps the 'i' of "Fig" apart from
// the 'I' of "FIG".
std::string IviScopeDisk::Key(const std::string& path)
{
    const IviCLocaleScope cLocale;
    std::string key = path;
    for (char& c : key) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return key;
}

bool IviScopeDisk::HasFolder(const std::string& cleaned) const
{
    // A drive's root always exists.
    return cleaned.size() == 2 || m_folders.count(Key(cleaned)) != 0;
}

bool IviScopeDisk::MakeFolder(const std::string& path)
{
    const std::string cleaned = Clean(path);
    if (cleaned.empty()) {
        return false;
    }
    for (size_t end = cleaned.find('\\', 3);; end = cleaned.find('\\', end + 1)) {
        const std::string folder = cleaned.substr(0, end);
        if (folder.size() > 2 && !HasFolder(folder)) {
            m_folders.emplace(Key(folder), folder);
        }
        if (end == std::string::npos) {
            break;
        }
    }
    return true;
}

bool IviScopeDisk::SaveFile(const std::string& path, const std::vector<double>& samples)
{
    const std::string cleaned = Clean(path);
    const auto slash = cleaned.rfind('\\');
    if (cleaned.empty() || slash == std::string::npos || slash + 1 == cleaned.size()) {
        return false;
    }
    if (!HasFolder(cleaned.substr(0, slash == 2 ? 2 : slash))) {
        return false;
    }
    m_files[Key(cleaned)] = {cleaned, samples};
    return true;
}

void IviScopeDisk::SetReference(int32_t number, const std::vector<double>& samples)
{
    // Copied before it is put in place: a copy that runs out of memory
    // would leave a reference listed with no samples.
    std::vector<double> copy = samples;
    m_references.insert_or_assign(number, std::move(copy));
}

std::vector<std::string> IviScopeDisk::Folders() const
{
    std::vector<std::string> folders;
    for (const auto& [key, folder] : m_folders) {
        folders.push_back(folder);
    }
    return folders;
}

std::vector<std::string> IviScopeDisk::Files() const
{
    std::vector<std::string> files;
    for (const auto& [key, file] : m_files) {
        files.push_back(file.first);
    }
    return files;
}

std::vector<int32_t> IviScopeDisk::References() const
{
    std::vector<int32_t> numbers;
    for (const auto& [number, samples] : m_references) {
        numbers.push_back(number);
    }
    return numbers;
}
