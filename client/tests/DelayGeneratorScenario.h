#pragma once

#include <QString>

class IC_IInstrument;
class IC_IServer;

// The delay generator end to end through the client proxies, on a server
// whose only instrument is the GFT1208 5150 of the GftApi stand-in: its
// count, identity, attributes, ranges, a Configure of the tree read with
// one delay changed, a generation at 50 kHz seen in two states, a stop,
// then a single shot into "Shot1" below the destination, triggered once
// the state shows it armed and counted once taken (the run folder's files,
// the delay file equal to its temporary copy and read by h5py or h5dump
// when installed), and an Unlock.
void DelayGeneratorScenario(IC_IServer* server, IC_IInstrument* instrument, const QString& destination);

// The value of a key of the instrument's state; "not found" when missing.
QString DelayGeneratorStateValue(IC_IInstrument* instrument, const char* key);
// True once the single shot waits for its trigger: its machine runs the
// acquisition, armed with the lock.
bool DelayGeneratorShotArmed(IC_IInstrument* instrument);
// True while the instrument rests in idle with the command "Stop".
bool DelayGeneratorRests(IC_IInstrument* instrument);
