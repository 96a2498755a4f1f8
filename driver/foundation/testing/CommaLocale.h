#pragma once

#include "LocaleDefinition.h"
#include "LogTestFolder.h"
#include "ProcessLocaleHold.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <libintl.h>
#include <locale.h>
#include <stdlib.h>

// The process locale of a German or French program, whose decimal point is
// a comma and whose thousands are grouped, made by localedef from a source
// of its own into a temporary folder and set with setlocale(LC_ALL) while
// the object lives; the process's former locale (and LOCPATH) is set again
// at its end. Active() is false when localedef is missing (the test then
// skips with MV_SKIP_FOR_MISSING_TOOL). Given translations of the C
// library's own messages (its "libc" catalogue: the texts of strerror), the
// locale speaks them as a German program's does.
class CommaLocale
{
public:
    using Messages = std::vector<std::pair<std::string, std::string>>;

    explicit CommaLocale(const Messages& messages = {})
    {
        if (!m_folder.IsValid() || !Make()) {
            return;
        }
        if (!messages.empty()) {
            WriteCatalogue(messages);
            const char* const bound = ::bindtextdomain("libc", nullptr);
            m_libcFolder = bound != nullptr ? bound : "/usr/share/locale";
            ::bindtextdomain("libc", m_folder.Path().c_str());
            // The languages of LANGUAGE come before the locale's own.
            if (const char* const languages = ::getenv("LANGUAGE")) {
                m_languages = languages;
                ::unsetenv("LANGUAGE");
            }
        }
        m_active = m_locale.Enter(m_folder.Path().c_str(), "comma");
    }
    ~CommaLocale()
    {
        if (!m_libcFolder.empty()) {
            ::bindtextdomain("libc", m_libcFolder.c_str());
        }
        if (m_languages) {
            ::setenv("LANGUAGE", m_languages->c_str(), 1);
        }
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Active() const { return m_active; }

private:
    bool Make() const
    {
        return MV_DefineLocale(m_folder, "comma",
                               "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                               "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
                               "END LC_NUMERIC\nLC_MESSAGES\ncopy \"POSIX\"\nEND LC_MESSAGES\n",
                               "ANSI_X3.4-1968", "LC_NUMERIC");
    }

    // A message catalogue (the gettext binary form, little-endian, without
    // hash table: its texts sorted for the binary search) of the locale.
    void WriteCatalogue(Messages messages) const
    {
        messages.emplace_back("", "Content-Type: text/plain; charset=ASCII\n");
        std::sort(messages.begin(), messages.end());
        const auto count = static_cast<uint32_t>(messages.size());
        const uint32_t originals = 28;
        const uint32_t translations = originals + 8 * count;
        const uint32_t texts = translations + 8 * count;
        std::string head;
        std::string pool;
        const auto word = [&head](uint32_t value) {
            for (int shift = 0; shift < 32; shift += 8) {
                head += static_cast<char>((value >> shift) & 0xFF);
            }
        };
        for (const uint32_t value : {0x950412DEu, 0u, count, originals, translations, 0u, 0u}) {
            word(value);
        }
        const auto entry = [&](const std::string& text) {
            word(static_cast<uint32_t>(text.size()));
            word(texts + static_cast<uint32_t>(pool.size()));
            pool += text;
            pool += '\0';
        };
        for (const auto& message : messages) {
            entry(message.first);
        }
        for (const auto& message : messages) {
            entry(message.second);
        }
        std::filesystem::create_directories(m_folder.Path() / "comma" / "LC_MESSAGES");
        m_folder.Write("comma/LC_MESSAGES/libc.mo", head + pool);
    }

    LogTestFolder m_folder;
    const ProcessLocaleHold m_locale;
    bool m_active = false;
    std::string m_libcFolder;
    std::optional<std::string> m_languages;
};
