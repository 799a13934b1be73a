#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// The Pod as a programming run relies on it: what Kestrel sends, what the Pod answers, and how
// long Kestrel waits for each answer, in milliseconds. Texts go out exactly as written.
namespace PodInterface {

// Ends a command line.
constexpr QByteArrayView LineEnd{"\r"};
// Stops whatever the Pod is doing; it is never answered.
constexpr QByteArrayView Escape{"\x1b"};

// Program mode: "|" is answered with the prompt, blanks and control characters around it
// allowed. After an ESC the Pod's reaction is let pass before "|" is tried again; a lone CR is
// answered with a line; "PROGRAM=" CR arms program mode and is answered with nothing visible.
constexpr QByteArrayView ProgramModeRequest{"|"};
constexpr QByteArrayView Prompt{">"};
constexpr quint32 PromptLimit = 10000;
constexpr quint32 EscapePause = 1000;
constexpr quint32 LineLimit = 50000;
constexpr QByteArrayView ProgramCommand{"PROGRAM="};
constexpr quint32 ProgramCommandPause = 200;

// Version: "V" is answered with two hexadecimal digits. From WholeLineVersion on the Pod takes
// each data record as a whole line, below it byte by byte. Attempt n (from 1) waits n + 2 steps.
constexpr QByteArrayView VersionQuery{"V"};
constexpr qsizetype VersionLength = 2;
constexpr qint32 WholeLineVersion = 0x30;
constexpr int VersionAttempts = 5;
constexpr quint32 VersionLimitStep = 10000;

// Records: the Pod stays silent after a header, a whole line and a record's CR. Whatever comes
// within SilenceLimit is its error report, whose rest may take ErrorReportRest more; characters
// ErrorCodeColumn and the one after it give the error code in hexadecimal. Columns count from 1.
constexpr quint32 SilenceLimit = 200;
constexpr quint32 ErrorReportRest = 100;
constexpr int ErrorCodeColumn = 9;
constexpr int ErrorCodeDigits = 2;
// Byte mode: a data byte is answered with the four hexadecimal digits of its address and one
// character that is neither a hexadecimal digit nor NUL, or with an error report of this length.
constexpr int EchoAddressColumn = 1;
constexpr int EchoAddressDigits = 4;
constexpr qsizetype ByteEchoLength = 5;
constexpr quint32 ByteEchoLimit = 2500;
constexpr qsizetype ByteErrorReportLength = 14;

// End record: answered with "(" and the four hexadecimal digits of the 16-bit sum of all data
// bytes. A matching sum is let settle before the burn command.
constexpr char ChecksumMark = '(';
constexpr int ChecksumColumn = 2;
constexpr int ChecksumDigits = 4;
constexpr qsizetype ChecksumAnswerLength = 5;
constexpr quint32 ChecksumLimit = 20000;
constexpr quint32 ChecksumPause = 1000;

// Burn: "/0000" CR is answered with "PROGRAMMING", then one dot at a time, then "DONE", both
// words in any case and nothing else between.
constexpr QByteArrayView BurnCommand{"/0000"};
constexpr QByteArrayView BurnStarted{"PROGRAMMING"};
constexpr quint32 BurnStartLimit = 10000;
constexpr char BurnDot = '.';
constexpr quint32 DotLimit = 10000;
constexpr QByteArrayView BurnDone{"DONE"};
constexpr quint32 DoneLimit = 10000;

}  // namespace PodInterface
