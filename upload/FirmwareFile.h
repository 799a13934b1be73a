#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <limits>
#include <vector>

// A firmware file reduced to its record lines: the lines that begin with ':', unchanged and in
// file order, and their measure for the upload bar. The file's bytes are kept once and each
// record line is a view into them, so a large file costs little more than its own size.
// A UTF-8 byte order mark before the first line is no part of it.
class FirmwareFile {
 public:
  // The largest file that is read. A full 16-bit address space takes under 200 KB as HEX text,
  // so this is far above any real image, and it keeps a wrong choice from filling the memory.
  static constexpr qint64 kSizeLimit = 64 * 1024 * 1024;

  // Reads the whole file; throws UploadError naming the file and the reason when it cannot,
  // and RecordRefusal naming the line when a record line is indented (its record would be lost
  // unseen).
  static FirmwareFile Load(const QString& fileName);

  const QString& FileName() const { return m_fileName; }
  // The file as read: its size, and its SHA-256 (32 bytes).
  qint64 Size() const { return m_text.size(); }
  QByteArray Sha256() const;
  qsizetype Count() const { return qsizetype(m_records.size()); }
  // The sum of each record line's length plus one, the CR that ends it on the wire.
  qint32 TotalChars() const { return m_totalChars; }
  // Valid while this object lives. Asking past the last line throws UploadError.
  QByteArrayView Line(qsizetype index) const;
  // Where a record line stands in the file, counted from 1 as an editor counts: CR LF ends a
  // line once, any other CR or LF ends one of its own.
  qint32 FileLine(qsizetype index) const { return m_records[size_t(index)].fileLine; }
  // The number of the file's last line, as FileLine counts (0 for an empty file).
  qint32 LastFileLine() const { return m_lastFileLine; }
  // The record line was cut short by a NUL byte, which ends the file's text.
  bool EndsAtNul(qsizetype index) const;

 private:
  // 32 bits reach across any file within the size limit, and keep the index small.
  struct Span {
    quint32 offset;
    quint32 length;
    qint32 fileLine;
  };
  static_assert(kSizeLimit <= std::numeric_limits<quint32>::max());

  FirmwareFile(const QString& fileName, QByteArray text);

  QString m_fileName;
  QByteArray m_text;
  qsizetype m_nulOffset = -1;  // the NUL that ends the text, if one does
  std::vector<Span> m_records;
  qint32 m_totalChars = 0;
  qint32 m_lastFileLine = 0;
};
