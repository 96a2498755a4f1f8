#include "DeepMissingFile.h"

#include "MvDrvGeneric.h"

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

QString WholeDriverMessage(int32_t status)
{
    std::vector<ViChar> whole(16384, '\0');
    EXPECT_EQ(0, Morvn_errorMessage(0, status, whole.data(), static_cast<ViInt32>(whole.size())));
    return QString::fromLatin1(whole.data());
}
