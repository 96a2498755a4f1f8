#include "DeepMissingFile.h"

#include "MvDrvGeneric.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

std::string DeepMissingFile(std::string start, size_t length)
{
    while (start.size() + 1 < length) {
        start += '/' + std::string(std::min<size_t>(100, length - start.size() - 1), 'c');
    }
    return start;
}

std::vector<std::string> MissingFiles(const std::string& start, std::initializer_list<size_t> lengths)
{
    std::vector<std::string> files;
    for (const size_t length : lengths) {
        files.push_back(DeepMissingFile(start, length));
    }
    for (const char* name : {"/donn\u00e9es \u00b5V.cal", "/50 \u03a9.cal", "/\u6570\u636e.cal"}) {
        files.push_back(start + name);
    }
    return files;
}

QString WholeDriverMessage(int32_t status)
{
    std::vector<ViChar> whole(16384, '\0');
    EXPECT_EQ(0, Morvn_errorMessage(0, status, whole.data(), static_cast<ViInt32>(whole.size())));
    return QFile::decodeName(whole.data());
}
