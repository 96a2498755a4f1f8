// A program linked with the support library whose code reaches the library
// after the library's finalisers have run at the process's end, as a thread
// of an in-process server still acquiring when its host returns from main
// may: the tables the library keeps to the process's end (here the guard
// and the name of the last file failure) must still be there. The late call
// comes from the finaliser of a library loaded beside it; the sanitizers
// end the program with a failure where it reads freed memory.
#include "LateCaller.h"
#include "UTlFile.h"

int main()
{
    // The first read makes the tables, as a host's first failed open does.
    UTlFile::RestoreLastFailure(UTlFile::GetLastFailure());
    ArmLateCall();
    return 0;
}
