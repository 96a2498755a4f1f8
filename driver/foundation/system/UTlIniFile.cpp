#include "UTlIniFile.h"

#include "MvDrvSafetyLock.h"
#include "UTlCrt.h"
#include "UTlFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

const std::string UTlIniFile::emptyResult;

namespace {

constexpr unsigned IniLineBufferSize = 520;

// The mark an editor may put before the first line of a text saved as UTF-8.
constexpr char Utf8ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t Utf8ByteOrderMarkLength = sizeof Utf8ByteOrderMark - 1;

// The info goes into every calibration log, which travels with the
// calibration files: the settings that move the safety-lock key show that
// they are set, never their values, as the API log masks the key itself.
const char* const HiddenValue = "********";

bool IsSecret(const std::string& key)
{
    return key == MV_SAFETY_LOCK_HANDLE_SETTING || key == MV_SAFETY_LOCK_ITEM_SETTING;
}

std::string UpperCasedKey(std::string key)
{
    for (char& character : key) {
        if (character >= 'a' && character <= 'z') {
            character = static_cast<char>(character - 'a' + 'A');
        }
    }
    return key;
}

} // namespace

UTlIniFile::UTlIniFile(const char* fileName, const char* folderVariable)
{
    UTlFile file(false);
    const bool opened = Open(file, fileName != nullptr ? fileName : "", folderVariable);
    m_description = file.GetDescription();
    if (opened) {
        ReadLines(file);
        file.fclose();
    }
}

const std::string& UTlIniFile::GetValue(const char* key) const
{
    if (key == nullptr) {
        return emptyResult;
    }
    const auto found = m_table.find(key);
    return found != m_table.end() ? found->second : emptyResult;
}

bool UTlIniFile::GetValueAsLong(const char* key, int32_t& value) const
{
    const std::string& text = GetValue(key);
    int32_t parsed = 0;
    const bool hexadecimal = text.compare(0, 2, "0x") == 0;
    const int count =
        hexadecimal ? UTlCrt::sscanf_s32_x(text.c_str(), &parsed) : UTlCrt::sscanf_s32(text.c_str(), &parsed);
    if (count == EOF) {
        return false;
    }
    value = parsed;
    return true;
}

bool UTlIniFile::GetValueAsDouble(const char* key, double& value) const
{
    const std::string& text = GetValue(key);
    double parsed = 0.0;
    if (UTlCrt::sscanf_f64(text.c_str(), &parsed) == EOF) {
        return false;
    }
    value = parsed;
    return true;
}

std::string UTlIniFile::GetInfo() const
{
    std::string info = m_description;
    const char* separator = ", Sparsed: ";
    for (const auto& [key, value] : m_table) {
        info += separator;
        info += "'" + key + (IsSecret(key) ? HiddenValue : value) + "'";
        separator = ", ";
    }
    return info;
}

bool UTlIniFile::Open(UTlFile& file, const char* fileName, const char* folderVariable)
{
    // Only a regular file holds settings: a folder of the name opens for
    // reading here and reads nothing, /dev/zero reads without end and a
    // pipe holds the open until a writer comes. The file is then looked for
    // in the variable's folder, as where the name does not open at all.
    if (file.OpenRegularForReading(fileName, "r")) {
        return true;
    }
    // The folder is taken whole: a path cut to a fixed length would name
    // the ini file of another folder, one whose path only begins like it.
    const char* const folder = folderVariable != nullptr ? std::getenv(folderVariable) : nullptr;
    if (folder == nullptr) {
        return false;
    }
    return file.OpenRegularForReading(std::string(folder) + "/" + fileName, "r");
}

// A line longer than the read buffer arrives in pieces; they are joined so
// that the tail of a long value never becomes a setting of its own. A NUL
// ends the text of its line, as the pieces are C strings, but not the line:
// the line feed after it still does, so the next line keeps its setting.
void UTlIniFile::ReadLines(UTlFile& file)
{
    char buffer[IniLineBufferSize];
    std::string line;
    bool textEnded = false;
    bool firstPiece = true;
    for (;;) {
        // fgets writes only the piece and its terminator, so a line feed
        // anywhere in the cleared buffer is the one that ends the piece.
        std::memset(buffer, 0, sizeof buffer);
        if (file.fgets(buffer, sizeof buffer) == nullptr) {
            break;
        }
        const size_t length = std::strlen(buffer);
        const bool lineEnds = std::memchr(buffer, '\n', sizeof buffer) != nullptr;
        if (!textEnded) {
            line.append(buffer, length);
        }
        // A file saved by an editor that marks UTF-8 begins with the mark:
        // taken into the name of the first setting, it made that setting
        // one nobody asks for, and the site lost it without a word.
        if (firstPiece && line.compare(0, Utf8ByteOrderMarkLength, Utf8ByteOrderMark) == 0) {
            line.erase(0, Utf8ByteOrderMarkLength);
        }
        firstPiece = false;
        textEnded =
            textEnded || (lineEnds ? length == 0 || buffer[length - 1] != '\n' : length < sizeof buffer - 1);
        if (lineEnds) {
            if (line.empty() || line.back() != '\n') {
                line.push_back('\n');
            }
            ParseLine(std::move(line));
            line.clear();
            textEnded = false;
        }
    }
    if (!line.empty()) {
        ParseLine(std::move(line));
    }
}

void UTlIniFile::ParseLine(std::string line)
{
    const size_t length = line.size();
    if (length > 1 && line[length - 1] == '\n') {
        line.resize(length - 1);
    }
    // Only the carriage return goes: on a last line without a line feed the
    // character after it is still text of the value.
    if (length > 2 && line[length - 2] == '\r') {
        line.erase(length - 2, 1);
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
        return;
    }
    m_table[UpperCasedKey(line.substr(0, equals + 1))] = ExpandEnvironment(line.substr(equals + 1));
}

// Inserted values are never scanned again, so a value that itself holds a
// reference is taken literally.
std::string UTlIniFile::ExpandEnvironment(std::string value)
{
    size_t position = 0;
    for (;;) {
        const size_t open = value.find('%', position);
        if (open == std::string::npos) {
            break;
        }
        const size_t close = value.find('%', open + 1);
        if (close == std::string::npos) {
            break;
        }
        const std::string name = value.substr(open + 1, close - open - 1);
        // Inserted whole, as a folder cut short would be another folder.
        const char* const variable = std::getenv(name.c_str());
        if (variable == nullptr) {
            position = close + 1;
            continue;
        }
        value.replace(open, close - open + 1, variable);
        position = open + std::strlen(variable);
    }
    return value;
}
