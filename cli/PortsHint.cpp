/*
 * Builds the hint for a port that cannot be used as given, naming other linked ports whose devices
 * are there. It stays empty when the port's path exists and leads to a real serial port.
 */
#include "PortsHint.h"

#include "ComFolder.h"
#include "ComName.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace {

// "COM5 to COM8, COM12": runs of three or more numbers as their ends.
QString Runs(const QList<int>& numbers) {
  QStringList runs;
  for (qsizetype i = 0; i < numbers.size();) {
    qsizetype end = i;
    while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1) ++end;
    // 5, 6, 7, 8, 12 gives "COM5 to COM8, COM12": the first run has end - i = 3. A pair such as 5,
    // 6 has 1 and is named singly. Numbers must come in ascending order for a run to be seen.
    if (end - i >= 2) {
      runs << QStringLiteral("%1 to %2").arg(ComName(numbers[i]), ComName(numbers[end]));
    } else {
      for (qsizetype j = i; j <= end; ++j) runs << ComName(numbers[j]);
    }
    i = end + 1;
  }
  return runs.join(QStringLiteral(", "));
}

}  // namespace

QString PortsHint(const PortArgument& port) {
  const ComFolder com;
  const QString path = port.Number >= 0 ? com.PathOf(port.Number) : port.Path;
  const QString device = port.Device();
  if (!path.isEmpty() && QFileInfo::exists(path) && !ComFolder::IsNoSerialPort(device) &&
      !com.IsPlaceholder(device))
    return {};
  // The adapters the text lists already have their numbers beside them.
  QSet<int> adapters;
  for (const ComFolder::Adapter& adapter : com.Adapters()) adapters.insert(adapter.Number);
  QList<int> here;
  for (const int number : com.LinkedNumbers())
    if (number != port.Number && !adapters.contains(number) &&
        QFileInfo::exists(com.LinkOf(number)))
      here << number;
  const QString all = QStringLiteral("kestrel-cli ports lists every port with its device.");
  // With no other port to name, only the pointer to the ports command remains.
  if (here.isEmpty()) return all;
  return QStringLiteral("Ports in the COM folder: %1. ").arg(Runs(here)) + all;
}
