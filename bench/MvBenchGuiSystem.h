#pragma once

class SC_SystemConfiguration;

// The GUI client's system configuration over the in-process server with a
// simulated KX823 and JR596 in the home folder, made once for the program
// and polled once, so that both instruments are there.
SC_SystemConfiguration& MvBenchGuiSystem();
