#pragma once

#include <QByteArray>
#include <QtGlobal>

// The texts the Pod builds, and the small hexadecimal helpers of the simulator.
namespace PodReplies {

// Value of a field of hexadecimal digits (either case); ok is false for an empty field or any
// other character.
int HexValue(const QByteArray& digits, bool* ok = nullptr);

// "01A0": four upper-case digits.
QByteArray HexWord(quint16 value);

// The echo of a data byte in byte mode: the four digits of its address and the end character.
QByteArray Echo(quint16 address, char end);

// The standard 14-character error report, code at characters 9 and 10: "ERROR   3C  " CR LF.
// It does not begin like an echo, so the program takes it for a report.
QByteArray ErrorReport(quint8 code);

// The answer to the end record for a sum: "(" and four upper-case digits.
QByteArray ChecksumReply(quint16 sum);

}  // namespace PodReplies
