#pragma once

#include <QByteArray>
#include <QtGlobal>

// What a run read of its file and the Pod, for a record of what went onto which board. The
// Pod's answers stand as it wrote them; each is empty when the run never got it.
struct RunFacts {
  qint64 FileSize = -1;   // -1: the file was not read
  QByteArray FileSha256;  // 32 bytes; empty when the file was not read
  QByteArray PodVersion;  // the version digits that the run judged
  qint32 Records = 0;     // data records sent whole
  qint64 DataBytes = 0;   // their data bytes
  quint16 Sum = 0;        // the 16-bit sum of the data bytes sent, as the run compares it
  QByteArray PodSum;      // the four digits that answered the end record
  QByteArray PodCode;     // the two digits of the Pod's error report
};
