#pragma once

#include <QString>
#include <QStringList>

// Programs that check results from outside: h5dump, and Debian's own
// Python (not a python3 found earlier on the PATH) with the modules a check
// needs. A check whose tool is missing reports itself skipped.
class ExternalTool
{
public:
    struct Result
    {
        int exitCode;
        QString output;
    };

    // The path of a program, empty when it is not installed.
    static QString H5dump();
    // A program of the system's own folder (poppler's pdfinfo, pdftotext).
    static QString SystemProgram(const QString& name);
    // Debian's /usr/bin/python3 when it can import every module named,
    // otherwise empty.
    static QString Python(const QStringList& modules);

    // Standard output and error merged; exit code -1 when the program could
    // not start or did not exit by itself.
    static Result Run(const QString& program, const QStringList& arguments);
    // The same while this thread's events are delivered (a server of the
    // test answering the program), killed after timeoutMs.
    static Result RunServing(const QString& program, const QStringList& arguments, int timeoutMs);
    // A Python script given as text, with arguments after it.
    static Result RunPython(const QString& python, const QString& script, const QStringList& arguments);
};
