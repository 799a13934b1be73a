#pragma once

#include <QByteArray>

#include <algorithm>

// A firmware image for the benchmarks: dataBytes data bytes from address 0 in records of
// kImageRecordBytes, then the end record, each line ended by CR LF.
constexpr int kImageRecordBytes = 16;

inline int ImageRecords(int dataBytes) {
  return (dataBytes + kImageRecordBytes - 1) / kImageRecordBytes;
}

inline QByteArray Image(int dataBytes) {
  QByteArray hex;
  for (int address = 0; address < dataBytes; address += kImageRecordBytes) {
    const int n = std::min(kImageRecordBytes, dataBytes - address);
    QByteArray record;
    record.append(char(n)).append(char(address >> 8)).append(char(address & 0xFF)).append('\0');
    for (int i = 0; i < n; ++i) record.append(char((address + i) * 7));
    quint8 sum = 0;
    for (const char byte : record) sum += quint8(byte);
    record.append(char(quint8(-sum)));
    hex += ':' + record.toHex().toUpper() + "\r\n";
  }
  return hex + ":00000001FF\r\n";
}
