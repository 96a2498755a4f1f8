#pragma once

class QApplication;

// The application object a client library makes for a host that has none.
// Qt sets the process locale from the environment as the first application
// object of a process is made; the locale is the host's own (its printf and
// strtod follow it), and the library's texts and numbers do not depend on
// it, so the host's is put back.
class MV_LibraryApplication
{
public:
    // The arguments must live as long as the object, as Qt keeps them.
    static QApplication* Make(int& argumentCount, char** arguments);
};
