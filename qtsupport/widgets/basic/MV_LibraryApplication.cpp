#include "MV_LibraryApplication.h"

#include <QApplication>

#include <clocale>
#include <string>

QApplication* MV_LibraryApplication::Make(int& argumentCount, char** arguments)
{
    const char* const current = std::setlocale(LC_ALL, nullptr);
    const std::string hostLocale = current != nullptr ? current : "C";
    auto* const application = new QApplication(argumentCount, arguments);
    std::setlocale(LC_ALL, hostLocale.c_str());
    return application;
}
