#include "SummaryTable.h"

#include <algorithm>

QString SummaryTable(const QList<RunResult>& results) {
  qsizetype outcomeWidth = QStringLiteral("Outcome").size();
  for (const RunResult& result : results)
    outcomeWidth = std::max(outcomeWidth, result.OutcomeName().size());
  const auto row = [outcomeWidth](const QString& port, const QString& outcome,
                                  const QString& seconds, const QString& text) {
    return port.leftJustified(7) + outcome.leftJustified(outcomeWidth + 2) +
           seconds.rightJustified(8) + QStringLiteral("  ") + text + '\n';
  };
  QString table = row(QStringLiteral("Port"), QStringLiteral("Outcome"), QStringLiteral("Seconds"),
                      QStringLiteral("Message"));
  qsizetype burned = 0;
  for (const RunResult& result : results) {
    table += row(QStringLiteral("COM%1").arg(result.Port), result.OutcomeName(),
                 QString::number(result.Seconds, 'f', 2), result.Text);
    burned += result.Status == ExitStatus::Burned ? 1 : 0;
  }
  return table + QStringLiteral("%1 of %2 burned.\n").arg(burned).arg(results.size());
}
