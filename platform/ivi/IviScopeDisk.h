#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The disk of a simulated scope: folders under drive roots ("C:\data"),
// saved waveform files and the reference memories. Paths take "\" or "/";
// names compare without regard to case, as the scope's file system does.
class IviScopeDisk
{
public:
    // Creates the folder and every missing folder above it; an existing
    // folder is no error. False for a path without a drive.
    bool MakeFolder(const std::string& path);
    // False when the path has no drive or its folder does not exist.
    bool SaveFile(const std::string& path, const std::vector<double>& samples);
    void SetReference(int32_t number, const std::vector<double>& samples);

    std::vector<std::string> Folders() const;
    std::vector<std::string> Files() const;
    std::vector<int32_t> References() const;

private:
    // The path with "\" separators and no trailing one, empty without a
    // drive ("X:").
    static std::string Clean(const std::string& path);
    static std::string Key(const std::string& path);
    bool HasFolder(const std::string& cleaned) const;

    std::map<std::string, std::string> m_folders;
    std::map<std::string, std::pair<std::string, std::vector<double>>> m_files;
    std::map<int32_t, std::vector<double>> m_references;
};
