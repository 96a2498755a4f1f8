#pragma once

#include <QString>

#include <string>

// The test program as if it had been started by its bare name, found on the
// path, from a folder: the name the run-time linker gives for the program
// (its argv[0]) cut in place to the file name, and the folder the working
// one. Both are given back at the end.
class ProgramStartedFrom
{
public:
    explicit ProgramStartedFrom(const QString& folder);
    ~ProgramStartedFrom();
    ProgramStartedFrom(const ProgramStartedFrom&) = delete;
    ProgramStartedFrom& operator=(const ProgramStartedFrom&) = delete;

    // Whether the process maps a file of the folder: a library loaded from
    // it.
    static bool MapsFileOf(const QString& folder);

private:
    std::string m_name;
    QString m_workingFolder;
};
