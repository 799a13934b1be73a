#include "PortList.h"

#include "JsonSchema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace {

QString OrDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

QJsonValue OrNull(const QString& text) {
  return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

}  // namespace

QString PortList::Table(const QString& folder, const QList<ComFolder::Port>& ports) {
  QList<QStringList> rows{{QStringLiteral("Port"), QStringLiteral("Device"),
                           QStringLiteral("Maker"), QStringLiteral("Product"),
                           QStringLiteral("Serial"), QStringLiteral("Present"),
                           QStringLiteral("Held by")}};
  for (const ComFolder::Port& port : ports) {
    const bool present = !port.Device.isEmpty();
    rows << QStringList{QStringLiteral("COM%1").arg(port.Number),
                        present ? port.Device : port.Names,
                        OrDash(port.Known.Maker),
                        OrDash(port.Known.Product),
                        OrDash(port.Known.Serial),
                        !present          ? QStringLiteral("no")
                        : port.SerialPort ? QStringLiteral("yes")
                                          : QStringLiteral("no serial port"),
                        OrDash(port.Holder)};
  }
  QList<qsizetype> widths(rows.first().size(), 0);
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
  return table + QStringLiteral("COM folder: %1\n").arg(folder);
}

QString PortList::Json(const QString& folder, const QList<ComFolder::Port>& ports) {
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
  const QJsonObject report{
      {"schema", kJsonSchema}, {"type", "ports"}, {"com_folder", folder}, {"ports", list}};
  return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact)) + '\n';
}
