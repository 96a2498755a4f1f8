#pragma once

class DDrLogicDevCPLDProg;

// The binding of the JTAG kit to one player: the kit keeps its state
// process-wide and calls back into the program for every line, so at most
// one kit play runs at a time, in any thread. Test and bind are one atomic
// step.

// Binds the player when none is bound; false (and nothing changes) when
// another play holds the kit.
bool OpenWrapper(DDrLogicDevCPLDProg* player);
// Frees the binding, whatever player holds it.
void CloseWrapper(DDrLogicDevCPLDProg* player);
// The bound player, or null.
DDrLogicDevCPLDProg* BoundPlayer();
