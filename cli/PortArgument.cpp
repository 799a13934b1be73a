/*
 * Tells a device path from a COM number by its leading slash and finds the device behind either;
 * Number decides in each lookup, and Path counts only when Number is negative.
 */
#include "PortArgument.h"

#include "ComFolder.h"
#include "ComName.h"
#include "ComNumber.h"
#include "DeviceExclusion.h"

#include <QFileInfo>

std::optional<PortArgument> PortArgument::Parse(const QString& text) {
  if (text.startsWith(QLatin1Char('/'))) return PortArgument{text, -1, text};
  const ComNumber port = ComNumber::ReadNamed(text);
  if (port.State != ComNumber::Reading::Valid) return std::nullopt;
  return PortArgument{text, port.Value, {}};
}

QString PortArgument::Label() const { return Number >= 0 ? ComName(Number) : Path; }

QString PortArgument::Device() const {
  return DeviceExclusion::Resolved(Number >= 0 ? ComFolder().PathOf(Number) : Path);
}

QString PortArgument::Named() const {
  const QString path = Number >= 0 ? ComFolder().PathOf(Number) : Path;
  const QFileInfo named(path);
  // A link whose target is gone still gives that target's name.
  return named.isSymLink() ? named.symLinkTarget() : path;
}
