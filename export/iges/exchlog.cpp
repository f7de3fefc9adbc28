/*
 * Keeps one log file for the whole run behind a function-local static, opened by
 * igesOpenExchangeLog and closed by igesCloseExchangeLog. Every writer checks the handle and does
 * nothing while it is closed. The openedBefore flag makes the first open of the run truncate the
 * file and each later open append to it. Each write is flushed at once.
 */
#include "export/iges/exchlog.h"

#include <cstdio>
#include <ctime>

#include "platform/files.h"
#include "runtime/trace.h"

namespace {

struct ExchangeLog {
    FILE* fp = nullptr;
    bool openedBefore = false;  // a later export of the run appends
};

ExchangeLog& exchangeLog() {
    static ExchangeLog log;
    return log;
}

}  // namespace

int igesOpenExchangeLog(const std::string& folder) {
    ExchangeLog& log = exchangeLog();
    // Opening while already open keeps the current handle and reports success, so the file is not
    // truncated a second time.
    if (log.fp != nullptr) return 0;
    if (!folder.empty() && platformCreateFolder(folder) != 0) return 1;
    const char* mode = log.openedBefore ? "a" : "w";
    log.fp = std::fopen(platformJoinPath(folder, "exchange.log").c_str(), mode);
    if (log.fp == nullptr) return 1;
    // Set only after fopen succeeds, so a failed first open still starts the file anew on the next
    // attempt.
    log.openedBefore = true;
    return 0;
}

void igesCloseExchangeLog() {
    ExchangeLog& log = exchangeLog();
    if (log.fp == nullptr) return;
    std::fclose(log.fp);
    log.fp = nullptr;
}

bool igesExchangeLogOpen() {
    return exchangeLog().fp != nullptr;
}

void igesLogLine(int code, const std::string& message) {
    FILE* fp = exchangeLog().fp;
    if (fp == nullptr) return;
    std::fprintf(fp, " %d :: %s\n", code, message.c_str());
    std::fflush(fp);
}

void igesLogText(const std::string& text) {
    FILE* fp = exchangeLog().fp;
    if (fp == nullptr) return;
    std::fputs(text.c_str(), fp);
    std::fflush(fp);
}

std::string igesLogTimeStamp() {
    const LocalTime now = traceLocalNow();
    std::tm local{};
    local.tm_year = now.year - 1900;
    local.tm_mon = now.month - 1;
    local.tm_mday = now.day;
    local.tm_hour = now.hour;
    local.tm_min = now.minute;
    local.tm_sec = now.second;
    local.tm_isdst = -1;
    // mktime fills the weekday and day of year that %c may print; its return value is not needed.
    std::mktime(&local);  // fills the day of the week
    char date[128];
    // strftime returns 0 when the text does not fit, and the buffer is then not usable, so the
    // date is emptied and the stamp becomes "[]".
    if (std::strftime(date, sizeof date, "%c", &local) == 0) date[0] = '\0';
    char text[160];
    std::snprintf(text, sizeof text, "[%s]", date);
    return text;
}

void igesResetExchangeLog() {
    igesCloseExchangeLog();
    exchangeLog().openedBefore = false;
}
