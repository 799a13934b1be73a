/*
 * Prints the same port data in two forms: Table lines up columns for a reader, and Json writes one
 * compact line for a program. Table passes its variable text through VisibleControls; Json hands
 * text over unchanged, since JSON escapes control characters itself. After the numbered ports,
 * both can add the adapters without a number and the reason for it.
 */
#include "PortList.h"

#include "ComName.h"
#include "JsonSchema.h"
#include "VisibleControls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace {

// The dash keeps an empty cell from vanishing into the padding.
QString OrDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

// Used for the device and the holder, where null means there is none; the maker, product and
// serial stay empty strings.
QJsonValue OrNull(const QString& text) {
  return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

}  // namespace

QString PortList::Table(const QString& folder, const QList<ComFolder::Port>& ports,
                        const Unnumbered& unnumbered) {
  // The headings are a row like the others, so they count towards the widths, and rows is never
  // empty when first() is called below.
  QList<QStringList> rows{{QStringLiteral("Port"), QStringLiteral("Device"),
                           QStringLiteral("Maker"), QStringLiteral("Product"),
                           QStringLiteral("Serial"), QStringLiteral("Present"),
                           QStringLiteral("Held by")}};
  for (const ComFolder::Port& port : ports) {
    // An empty Device means absent: the cell then shows Names instead, and SerialPort is not
    // looked at.
    const bool present = !port.Device.isEmpty();
    rows << QStringList{ComName(port.Number),
                        present ? port.Device : port.Names,
                        OrDash(port.Known.Maker),
                        OrDash(port.Known.Product),
                        OrDash(port.Known.Serial),
                        !present          ? QStringLiteral("no")
                        : port.SerialPort ? QStringLiteral("yes")
                                          : QStringLiteral("no serial port"),
                        OrDash(port.Holder)};
  }
  // Done before the widths are measured, so that the padding fits the text as printed.
  for (QStringList& row : rows)
    for (QString& cell : row) cell = VisibleControls(cell);
  QList<qsizetype> widths(rows.first().size(), 0);
  // Each column is as wide as its longest cell: "Port", "COM5" and "COM12" give 5, and the 2 added
  // below pads them to 7. The last column is not padded, as nothing follows it.
  for (const QStringList& row : rows)
    for (qsizetype column = 0; column < row.size(); ++column)
      widths[column] = std::max(widths[column], row[column].size());
  QString table;
  for (const QStringList& row : rows) {
    QString line;
    for (qsizetype column = 0; column < row.size(); ++column)
      line += column + 1 < row.size() ? row[column].leftJustified(widths[column] + 2) : row[column];
    table += line.trimmed() + '\n';
  }
  table += QStringLiteral("COM folder: %1\n").arg(VisibleControls(folder));
  for (const ComFolder::Adapter& adapter : unnumbered.Adapters)
    table += VisibleControls(QStringLiteral("No COM number: %1 on %2")
                                 .arg(ComFolder::Describe(adapter), adapter.Device)) +
             '\n';
  if (!unnumbered.Why.isEmpty()) table += VisibleControls(unnumbered.Why) + '\n';
  return table;
}

QString PortList::Json(const QString& folder, const QList<ComFolder::Port>& ports,
                       const Unnumbered& unnumbered) {
  QJsonArray list;
  for (const ComFolder::Port& port : ports)
    list << QJsonObject{{"port", port.Number},
                        {"path", port.Path},
                        {"names", port.Names},
                        {"device", OrNull(port.Device)},
                        {"maker", port.Known.Maker},
                        {"product", port.Known.Product},
                        {"serial", port.Known.Serial},
                        {"present", !port.Device.isEmpty()},
                        {"serial_port", port.SerialPort},
                        {"held_by", OrNull(port.Holder)}};
  // QJsonObject sorts its keys, so the order here is not the order printed.
  QJsonObject report{
      {"schema", kJsonSchema}, {"type", "ports"}, {"com_folder", folder}, {"ports", list}};
  // Both fields go in together and only with a reason, so a reader finds either both or neither.
  if (!unnumbered.Why.isEmpty()) {
    QJsonArray adapters;
    for (const ComFolder::Adapter& adapter : unnumbered.Adapters)
      adapters << QJsonObject{{"name", adapter.Name},
                              {"by_id", adapter.ById},
                              {"device", adapter.Device},
                              {"maker", adapter.Known.Maker},
                              {"product", adapter.Known.Product},
                              {"serial", adapter.Known.Serial}};
    report.insert("unnumbered", adapters);
    report.insert("why", unnumbered.Why);
  }
  // Compact output has no line end of its own, and line ends inside strings are escaped, so the
  // report is exactly one line.
  return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact)) + '\n';
}
