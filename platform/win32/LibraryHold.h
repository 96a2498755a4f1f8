#pragma once

#include <string>

// While a LibraryHold exists, LoadLibraryA does not find the library it
// names, or, when a function is named too, GetProcAddress does not find
// that function in it. Holds may overlap.
class LibraryHold
{
public:
    explicit LibraryHold(std::string library, std::string function = std::string());
    ~LibraryHold();
    LibraryHold(const LibraryHold&) = delete;
    LibraryHold& operator=(const LibraryHold&) = delete;

    // For the stand-in's API functions; names without regard to case.
    static bool Held(const std::string& library, const std::string& function);

private:
    std::string m_key;
};
