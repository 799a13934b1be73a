/*
 * Renders one finished FileCheck as text, as a JSON object and as an exit status. All three read
 * the same findings and change nothing. Both written forms pass addresses and the sum through
 * Hex4, so their digits agree.
 */
#include "CheckReport.h"

#include <QJsonArray>

namespace {

QString Hex4(quint16 value) {
  // arg() writes lower-case digits padded to four, so 0x1A0 is "01a0" until toUpper().
  return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString Where(const FileCheck::Finding& finding) {
  if (finding.Line == 0) return QStringLiteral("file: ");
  return QStringLiteral("line %1, column %2: ").arg(finding.Line).arg(finding.Column);
}

}  // namespace

QString CheckReport(const FileCheck& check) {
  QString report;
  for (const FileCheck::Finding& finding : check.Findings)
    report += Where(finding) + finding.Text + '\n';
  // Tests whether there is a value, not whether it is zero: address 0 prints as "0000", no address
  // as "none".
  const auto address = [](const std::optional<quint16>& value) {
    return value ? Hex4(*value) : QStringLiteral("none");
  };
  report += QStringLiteral("Record lines: %1\n").arg(check.RecordLines);
  report += QStringLiteral("Data bytes: %1\n").arg(check.DataBytes);
  report += QStringLiteral("Lowest address: %1\n").arg(address(check.LowestAddress));
  report += QStringLiteral("Highest address: %1\n").arg(address(check.HighestAddress));
  report += QStringLiteral("Overlapping records: %1\n")
                .arg(check.Overlap ? QStringLiteral("yes") : QStringLiteral("no"));
  // One arg() fills both %1 markers: a sum of 0x01A0 appears after the colon and again as "(01A0".
  report += QStringLiteral("Sum of the data bytes: %1 (the Pod should answer \"(%1\")\n")
                .arg(Hex4(check.Sum));
  report += check.WholeFileSent() ? QStringLiteral("A run would send the whole file.\n")
                                  : QStringLiteral("A run would not send the whole file.\n");
  return report;
}

QJsonObject CheckJson(const QString& fileName, const FileCheck& check) {
  QJsonArray findings;
  for (const FileCheck::Finding& finding : check.Findings)
    findings.append(QJsonObject{{"line", finding.Line},
                                {"column", finding.Column},
                                {"text", finding.Text},
                                {"run_goes_on", finding.RunGoesOn}});
  const auto address = [](const std::optional<quint16>& value) {
    // Both branches are spelt as QJsonValue because the conditional needs one common type.
    return value ? QJsonValue(Hex4(*value)) : QJsonValue(QJsonValue::Null);
  };
  return {{"file", fileName},
          {"findings", findings},
          {"record_lines", check.RecordLines},
          {"data_bytes", check.DataBytes},
          {"lowest_address", address(check.LowestAddress)},
          {"highest_address", address(check.HighestAddress)},
          {"overlap", check.Overlap},
          {"sum", Hex4(check.Sum)},
          {"whole_file_sent", check.WholeFileSent()}};
}

// A finding counts even when its RunGoesOn is true, and WholeFileSent() plays no part.
int CheckStatus(const FileCheck& check) { return check.Findings.isEmpty() ? 0 : 1; }
