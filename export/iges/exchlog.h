#pragma once
// The IGES exchange log: the diagnostics of the IGES export, one line " %d :: %s\n" per problem
// (a code and a message). It is open only during an export whose log switch is on; lines
// written while it is closed are dropped.

#include <string>

// Opens the log for an export: "log/exchange.log", or "exchange.log" in the current folder when
// that cannot be opened. The first export of the run starts the file anew; later exports append
// to it. Returns 0 when the log is open, 1 when neither path opens (the log stays off).
int igesOpenExchangeLog();

// Closes the log when it is open.
void igesCloseExchangeLog();

// Whether the log is open.
bool igesExchangeLogOpen();

// Writes " %d :: %s\n" with code and message when the log is open.
void igesLogLine(int code, const std::string& message);

// Writes the text as it is when the log is open.
void igesLogText(const std::string& text);

// The time stamp of the log: "[%c]" of the current local time in the "C" locale.
std::string igesLogTimeStamp();

// For tests: closes the log and forgets earlier exports (the next export starts the file anew).
void igesResetExchangeLog();
