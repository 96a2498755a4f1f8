#include "ExternalTool.h"

#include <QFileInfo>
#include <QProcess>

QString ExternalTool::H5dump()
{
    return SystemProgram(QStringLiteral("h5dump"));
}

QString ExternalTool::SystemProgram(const QString& name)
{
    const QString path = QStringLiteral("/usr/bin/") + name;
    return QFileInfo(path).isExecutable() ? path : QString();
}

QString ExternalTool::Python(const QStringList& modules)
{
    const QString path = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(path).isExecutable()) {
        return {};
    }
    // An empty list needs no probe: "import " alone is a syntax error, which
    // would report the interpreter missing.
    if (modules.isEmpty()) {
        return path;
    }
    const Result probe =
        Run(path, {QStringLiteral("-c"), QStringLiteral("import ") + modules.join(QLatin1Char(','))});
    return probe.exitCode == 0 ? path : QString();
}

ExternalTool::Result ExternalTool::Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
        return {-1, QString::fromLocal8Bit(process.readAll())};
    }
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

ExternalTool::Result ExternalTool::RunPython(const QString& python, const QString& script,
                                             const QStringList& arguments)
{
    return Run(python, QStringList{QStringLiteral("-c"), script} + arguments);
}
