#pragma once

// Tells the end of the process apart from an unload of the library, for
// the texts the library keeps to the process's end: a host's thread may be
// inside a call that uses them while another thread ends the process, so
// exit must leave them, and only an unload deletes them.
class IC_ProcessEnd
{
public:
    // Enters the handler that marks the end, once. Entered in the host's
    // run (not while the library loads), it runs at the process's end
    // before the library's finalisers, and at an unload after them.
    static void Watch();
    // Whether the process is ending: a finaliser that sees it deletes
    // nothing.
    static bool Reached();
};
