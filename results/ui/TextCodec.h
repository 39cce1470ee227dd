// Conversion between the results' Windows-1251 bytes and the text the widgets show.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace results {

// Qt's name of the results' code page, for converters kept across many calls.
inline constexpr char Windows1251[] = "windows-1251";

QString FromWindows1251(std::string_view bytes);

// Exact for text that IsStorable accepts; other characters become a substitute byte.
std::string ToWindows1251(const QString &text);

// True when every character of the text has a Windows-1251 byte.
bool IsStorable(const QString &text);

}  // namespace results
