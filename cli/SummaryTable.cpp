/*
 * Formats the results of a parallel run as a text table in two passes, one for the column widths
 * and one for the rows, and ends with a count of the runs whose Status is Burned.
 */
#include "SummaryTable.h"

#include <algorithm>

QString SummaryTable(const QList<RunResult>& results) {
  qsizetype portWidth = QStringLiteral("Port").size() + 1;
  qsizetype outcomeWidth = QStringLiteral("Outcome").size();
  qsizetype deviceWidth = QStringLiteral("Device").size();
  for (const RunResult& result : results) {
    portWidth = std::max(portWidth, result.PortLabel().size());
    outcomeWidth = std::max(outcomeWidth, result.OutcomeName().size());
    deviceWidth = std::max(deviceWidth, result.Device.size());
  }
  // Copies the widths, so it must be made after the loop above has settled them.
  const auto row = [=](const QString& port, const QString& outcome, const QString& seconds,
                       const QString& device, const QString& text) {
    // Padding never cuts a text: with a port column of 5, "COM5" is filled up to 7 characters.
    return port.leftJustified(portWidth + 2) + outcome.leftJustified(outcomeWidth + 2) +
           seconds.rightJustified(8) + QStringLiteral("  ") +
           device.leftJustified(deviceWidth + 2) + text + '\n';
  };
  QString table = row(QStringLiteral("Port"), QStringLiteral("Outcome"), QStringLiteral("Seconds"),
                      QStringLiteral("Device"), QStringLiteral("Message"));
  qsizetype burned = 0;
  for (const RunResult& result : results) {
    table += row(result.PortLabel(), result.OutcomeName(), QString::number(result.Seconds, 'f', 2),
                 result.Device, result.Text);
    // A burn with a warning has another Status and is not counted.
    burned += result.Status == ExitStatus::Burned ? 1 : 0;
  }
  return table + QStringLiteral("%1 of %2 burned.\n").arg(burned).arg(results.size());
}
