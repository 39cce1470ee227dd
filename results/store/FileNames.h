// The names the store reads from paths and gives the files it makes, and the clock that dates them.
#pragma once

#include <QDateTime>
#include <QString>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>

namespace results {

// The local time that dates the files the store makes; tests set a clock of their own.
using LocalClock = std::function<QDateTime()>;
QDateTime LocalTimeNow();

namespace disk {

// A path as the system takes it: Qt's encoding of file names, which keeps names that are not UTF-8.
std::string Encoded(const QString &fileName);

// The folder part of a path ("." for a bare name) and its last part.
std::pair<std::string, std::string> SplitPath(const std::string &path);

// A time as the names of the files the store makes carry it: "2026-12-15T10-44-24".
std::string TimeStamp(const QDateTime &time);

// Tries stem, then "stem-2", "stem-3" … while attempt says the name is taken (EEXIST), so that a
// file is never made over another; returns what the last attempt returned.
template <typename Attempt>
int FirstFreeName(const std::string &stem, Attempt attempt) {
    int result = EEXIST;
    for (int n = 1; n <= 1000 && result == EEXIST; ++n)
        result = attempt(n == 1 ? stem : stem + '-' + std::to_string(n));
    return result;
}

}  // namespace disk

}  // namespace results
