#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <algorithm>
#include <optional>

// What kestrel-cli check finds in a firmware file: the file prepared and checked as a run
// prepares and checks it before sending, and what the run would meet after that, without a Pod.
struct FileCheck {
  // Where something is: the line in the file and the column, both counted from 1; 0 for the
  // file as a whole, and for the run's refusal, whose text names its own line and column.
  struct Finding {
    qsizetype Line = 0;
    int Column = 0;
    QString Text;
    bool RunGoesOn = false;  // the run sends the line as it is (a wrong record checksum)
    // A record the Pod cannot take where the data must end: the run sends the data before it
    // and stops there ("Bad Final Line"); or, on no line, a file without a record line.
    bool StopsTheRun = false;
    QString Remedy;  // the command that writes a copy the Pod takes; empty when none can
    QString Advice;  // the remedy in a sentence, or why no copy can help
  };

  QList<Finding> Findings;
  qsizetype RecordLines = 0;
  qint64 FileSize = -1;   // the file as read; -1 and empty when it could not be
  QByteArray FileSha256;  // 32 bytes
  // The data records up to the end record, read on past the records the Pod cannot take,
  // those whose fields all convert. Addresses are the file's own: an extended segment or
  // linear address record moves those after it beyond 16 bits.
  qsizetype DataBytes = 0;
  std::optional<quint64> LowestAddress;
  std::optional<quint64> HighestAddress;
  bool Overlap = false;
  quint16 Sum = 0;  // the 16-bit sum the Pod is expected to answer after the end record

  // A run would send the whole file: nothing found that stops it or leaves lines unsent.
  bool WholeFileSent() const {
    return std::all_of(Findings.cbegin(), Findings.cend(),
                       [](const Finding& finding) { return finding.RunGoesOn; });
  }
  // The record a run would send the data up to and stop at, when nothing stops the run before
  // it; null otherwise.
  const Finding* Stop() const;

  // Throws NothingSentError when the file cannot be read; a file that a run refuses is a
  // finding.
  static FileCheck Of(const QString& fileName);
};

// kestrel-cli check's report: the findings, one per line (a remedy indented below its
// finding), then the summary.
QString CheckReport(const FileCheck& check);

// The same for scripts: {"file", "findings": [{"line", "column", "text", "run_goes_on",
// "remedy" (a command, or null)}], "record_lines", "data_bytes", "lowest_address",
// "highest_address" (at least four hexadecimal digits, or null), "overlap", "sum" (four
// hexadecimal digits), "whole_file_sent"}.
QJsonObject CheckJson(const QString& fileName, const FileCheck& check);

// 0 when nothing was found, 1 otherwise.
int CheckStatus(const FileCheck& check);

// A program run's refusal, before the port opens, of a file that holds no record line, or
// (unless the file is sent as it is) whose data ends at a record the Pod cannot take: the
// finding, that nothing was sent, and the remedy; empty when the run may go on.
QString StopRefusal(const QString& fileName, const FileCheck& check, bool sendAsIs);
