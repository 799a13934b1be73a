#pragma once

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
  };

  QList<Finding> Findings;
  qsizetype RecordLines = 0;
  // Of the data records before the end record, those whose fields all convert.
  qsizetype DataBytes = 0;
  std::optional<quint16> LowestAddress;
  std::optional<quint16> HighestAddress;
  bool Overlap = false;
  quint16 Sum = 0;  // the 16-bit sum the Pod is expected to answer after the end record

  // A run would send the whole file: nothing found that stops it or leaves lines unsent.
  bool WholeFileSent() const {
    return std::all_of(Findings.cbegin(), Findings.cend(),
                       [](const Finding& finding) { return finding.RunGoesOn; });
  }

  // Throws UploadError when the file cannot be read, as a run does; a file that a run refuses
  // is a finding.
  static FileCheck Of(const QString& fileName);
};

// kestrel-cli check's report: the findings, one per line, then the summary.
QString CheckReport(const FileCheck& check);

// The same for scripts: {"file", "findings": [{"line", "column", "text", "run_goes_on"}],
// "record_lines", "data_bytes", "lowest_address", "highest_address" (four hexadecimal digits,
// or null), "overlap", "sum" (four hexadecimal digits), "whole_file_sent"}.
QJsonObject CheckJson(const QString& fileName, const FileCheck& check);

// 0 when nothing was found, 1 otherwise.
int CheckStatus(const FileCheck& check);
