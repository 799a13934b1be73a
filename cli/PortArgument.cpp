#include "PortArgument.h"

#include "ScanInt.h"

std::optional<PortArgument> PortArgument::Parse(const QString& text) {
  if (text.startsWith(QLatin1Char('/'))) return PortArgument{text, -1, text};
  const QString number =
      text.startsWith(QLatin1String("com"), Qt::CaseInsensitive) ? text.mid(3) : text;
  const ScanResult port = ScanInt(number);
  if (!port.IsValid() || port.Value < 0 || port.Value > 255) return std::nullopt;
  return PortArgument{text, port.Value, {}};
}

QString PortArgument::Label() const {
  return Number >= 0 ? QStringLiteral("COM%1").arg(Number) : Path;
}
