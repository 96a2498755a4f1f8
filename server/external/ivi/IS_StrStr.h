#pragma once

// Plain substring search on driver texts: the first place of pattern in
// text, null when absent or when either is null.
const char* IS_StrStr(const char* text, const char* pattern);
