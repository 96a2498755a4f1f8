#include "SC_ErrorBox.h"

#include "SC_TreeText.h"
#include "Z_Exception.h"
#include "Z_String.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

// The file name after the last "/" or "\", whichever form the thrower used.
QString FileName(const char* path)
{
    const QString text = QString::fromLatin1(path);
    const qsizetype slash = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    return text.mid(slash + 1);
}

} // namespace

QString SC_ErrorBox::ExceptionText(const Z_Exception& exception)
{
    // The library's messages are in its trees' coding: they quote the names
    // of setups and files, which may hold letters beyond Latin-1.
    QString text = QStringLiteral("ERR_ID = 0x%1\n%2")
                       .arg(exception.ErrorCode(), 8, 16, QLatin1Char(' '))
                       .arg(SC_TreeString(exception.ErrorMessage().Data()));
    if (exception.Line() != 0) {
        text += QStringLiteral("\n%1 :%2").arg(FileName(exception.File().Data())).arg(exception.Line());
    }
    return text;
}

QString SC_ErrorBox::UnknownText(int failure, const char* file, int line)
{
    return QStringLiteral("ERR_ID = 0x%1\nUnknown exception.\nfile: %2\nline: %3")
        .arg(failure)
        .arg(FileName(file))
        .arg(line);
}

void SC_ErrorBox::Show(const QString& text)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fprintf(stderr, "MvSC_4.dll: %s\n", text.toLocal8Bit().constData());
        return;
    }
    QMessageBox::critical(nullptr, QStringLiteral("MvSC_4.dll"), text, QMessageBox::Ok);
}
