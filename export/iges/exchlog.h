#pragma once
// The IGES exchange log: the diagnostics of the IGES export, one line " %d :: %s\n" per problem
// (a code and a message). It is open only during an export whose log switch is on; lines
// written while it is closed are dropped.

#include <string>

// Opens the log for an export: "exchange.log" in folder (the run's output folder), which is
// created when it does not exist (its parent must); an empty folder means the current folder.
// The first export of the run starts the file anew; later exports append to it. Returns 0 when
// the log is open, 1 when it cannot be opened (the log stays off).
int igesOpenExchangeLog(const std::string& folder);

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
