#pragma once

#include <QByteArray>

#include <functional>

// Another program of the user acting at the moment this one makes a folder:
// the next make of the folder at path, in any thread, first runs meanwhile
// (which may make the folder itself, or write a file into it), once. Every
// folder make of the test executable goes through this stand-in of mkdir
// once the executable uses it.
void BeforeNextMake(const QByteArray& path, std::function<void()> meanwhile);

// True when the make armed last has come and run its meanwhile.
bool MadeMeanwhile();
