#pragma once

#include <QByteArray>
#include <QString>

class MV_StatusEmitter;
class Z_Property;

// The bytes a text takes in the library's property trees and configuration
// files, and the text that such bytes stand for. A character up to U+00FF
// keeps its one Latin-1 byte, as in the files written so far; any other
// character, and one whose Latin-1 byte would begin a UTF-8 sequence with
// the bytes that follow it, is written in UTF-8. Reading takes every
// well-formed UTF-8 sequence as the character it codes and every other byte
// as Latin-1, so each text reads back as it was written and the Latin-1
// files of earlier versions read as before, but for a Latin-1 pair that is
// also well-formed UTF-8 ("Ã©"), which now reads as the one letter it codes.
QByteArray SC_TreeBytes(const QString& text);
QString SC_TreeString(const char* bytes);
// Logs a reply tree of the library ("[error=[status=..][msg=".."]]" and
// the like) with its message read in the trees' coding; false when it holds
// no "msg". The emitter's own reading takes the message as Latin-1, which
// spells the UTF-8 of a letter beyond Latin-1 as two or three others.
bool SC_LogReply(MV_StatusEmitter& emitter, const Z_Property& reply);
