#include "FileReader.h"

#include <QLocale>

#include <system_error>

// The reasons a read fails, in words: the same on every system.
std::optional<QByteArray> FileReader::Fail(const QString& reason) {
  m_error = reason;
  return std::nullopt;
}

std::optional<QByteArray> FileReader::FailWithErrno(int error) {
  return Fail(QString::fromStdString(std::generic_category().message(error)));
}

QString FileReader::TooLarge(qint64 size) const {
  return QStringLiteral("it holds %1 bytes, more than the %2 that a firmware file may have")
      .arg(QString::number(size), QLocale::c().formattedDataSize(m_sizeLimit, 0));
}
