#pragma once

#include "UploadError.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// The value of a hexadecimal field of a record line or of a Pod reply: digits 0-9, A-F, a-f
// only, at least one, at most eight significant (leading zeros are free); a NUL ends the field.
// The 32-bit pattern comes back as a signed value; anything else gives no value.
std::optional<qint32> HexValue(QByteArrayView field);

// HexValue, or UploadError naming the field.
qint32 HexToInt(QByteArrayView field);

// What read() gives, or nullopt where a field it converts does not: for those who look at a
// record without ending at its first bad field.
template <typename Read>
auto Converted(Read read) -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (const UploadError&) {
    return std::nullopt;
  }
}

// 0-9, A-F or a-f: a digit that HexToInt takes.
constexpr bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The characters of line from 1-based position firstPosition on, length of them at most: a field
// that runs past the end of the line yields what exists, one that starts beyond it is empty.
QByteArrayView RecordField(QByteArrayView line, int firstPosition, int length);
