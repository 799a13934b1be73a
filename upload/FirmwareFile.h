#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// A firmware file reduced to its record lines: the lines that begin with ':', unchanged and in
// file order, and their measure for the upload bar. The file's bytes are kept once and each
// record line is a view into them, so a large file costs little more than its own size.
class FirmwareFile {
 public:
  static constexpr QByteArrayView EndRecord{":00000001FF"};

  // Reads the whole file; throws UploadError naming the file and the reason when it cannot.
  static FirmwareFile Load(const QString& FileName);

  qsizetype Count() const { return qsizetype(m_records.size()); }
  // The sum of each record line's length plus one, the CR that ends it on the wire.
  qint32 TotalChars() const { return m_totalChars; }
  // Valid while this object lives. A file without its end record makes the run ask past the
  // last line; that throws UploadError.
  QByteArrayView Line(qsizetype index) const;

 private:
  struct Span {
    qsizetype offset;
    qsizetype length;
  };

  FirmwareFile(const QString& FileName, QByteArray text);

  QString m_fileName;
  QByteArray m_text;
  std::vector<Span> m_records;
  qint32 m_totalChars = 0;
};
