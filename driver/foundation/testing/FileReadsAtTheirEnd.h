#pragma once

#include "UTlFile.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

// While one lives, another thread reads a small file of its own to its end,
// again and again, through a recording file object, as any other user of
// the library in the same process may: each short read at the end records
// "no error" as the process's last file error. A failed call that answers
// that record in place of its own file's failure then reads, now and then,
// as a success.
class FileReadsAtTheirEnd
{
public:
    // The path names a file the reader may create and remove.
    explicit FileReadsAtTheirEnd(std::string path) : m_path(std::move(path))
    {
        if (std::FILE* const stream = std::fopen(m_path.c_str(), "wb")) {
            std::fputs("a few bytes\n", stream);
            std::fclose(stream);
        }
        m_reader = std::thread([this] {
            char buffer[64];
            while (!m_stop.load()) {
                UTlFile file(true);
                if (file.fopen(m_path, "rb")) {
                    file.fread(buffer, 1, sizeof buffer);
                    file.fclose();
                }
            }
        });
    }
    ~FileReadsAtTheirEnd()
    {
        m_stop = true;
        m_reader.join();
        std::remove(m_path.c_str());
    }
    FileReadsAtTheirEnd(const FileReadsAtTheirEnd&) = delete;
    FileReadsAtTheirEnd& operator=(const FileReadsAtTheirEnd&) = delete;

private:
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};
