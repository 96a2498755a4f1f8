#pragma once

#include <QString>

class Z_Exception;

// The report of an exception caught at the C interface: a critical message
// box captioned "MvSC_4.dll" with one OK button, or standard error when the
// process has no GUI application object to show one.
namespace SC_ErrorBox {

// "ERR_ID = 0x%1\n%2", then "\n%1 :%2" (file name, line) when the exception
// carries a line.
QString ExceptionText(const Z_Exception& exception);
QString UnknownText(int failure, const char* file, int line);
void Show(const QString& text);

} // namespace SC_ErrorBox
