#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads a whole regular file into memory under a shared lock, so that a writer that locks too
// cannot change it half-way. It never blocks: the file is opened without waiting, and what is
// no regular file (a FIFO, a device, a folder) or is larger than the limit is refused before
// anything is read. A file that grows past the limit while it is read is refused as well.
class FileReader {
 public:
  explicit FileReader(qint64 sizeLimit) : m_sizeLimit(sizeLimit) {}

  // The file's bytes, or nothing, with Error() saying why in words a person can act on.
  std::optional<QByteArray> Read(const QString& path);
  const QString& Error() const { return m_error; }

 private:
  std::optional<QByteArray> Fail(const QString& reason);
  std::optional<QByteArray> FailWithErrno(int error);
  QString TooLarge(qint64 size) const;

  qint64 m_sizeLimit;
  QString m_error;
};
