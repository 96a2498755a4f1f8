#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The run of a program that tests the IVI scopes through libMvISl5.so:
// under the test folder, a home (HOME) holding the stand-in's store file
// (named by MV_IVI_STORE) and the server's settings, its network options on
// loopback at ports the system picks and "IviScope/LogicalNames"; then the
// client library started and its in-process server with the driver
// library's simulation off, so the scopes are its only instruments.
// False, with a failure recorded and the client library ended, when a
// step fails.
bool StartScopeServer(const QByteArray& store, const QStringList& logicalNames);
// Ends the client library and forgets the store's name.
void EndScopeServer();
