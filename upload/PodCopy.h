#pragma once

#include "AddressCoverage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class FirmwareFile;

// The copy of a firmware file that the Pod takes, when one can hold everything the file's data
// records put where they belong: the data records in file order and the end record. Start
// address records are left out, having no data; extended address records are applied and left
// out, so each data record stands at its own address: unchanged where the base is 0, its
// address and checksum rewritten where a base moves it and it stays below 64 KB. An end record
// of another form becomes the end record. Data at or above 64 KB has no place in the Pod, and
// then there is no copy.
class PodCopy {
 public:
  using Range = AddressCoverage::Range;

  static PodCopy Of(const FirmwareFile& file);

  bool Possible() const { return m_why.isEmpty(); }
  // Why no copy can be written: a sentence, ending with its period.
  const QString& Why() const { return m_why; }
  // The copy's record lines, the end record last; empty when none is possible.
  const QList<QByteArray>& Lines() const { return m_lines; }
  // The copy's text, each line ended by LF.
  QByteArray Text() const;
  // The addresses that more than one data record writes, merged; the Pod burns them in file
  // order, as it would the original's.
  const QList<Range>& Overlaps() const { return m_overlaps; }
  qsizetype AddressRecordsLeftOut() const { return m_addressRecords; }
  qsizetype Rewritten() const { return m_rewritten; }
  bool EndRecordReplaced() const { return m_endReplaced; }
  qsizetype LinesAfterTheEnd() const { return m_afterTheEnd; }

  // Extended and start address records: what compilers write and the Pod cannot take.
  static bool IsAddressRecord(quint8 type);
  // "a start segment address: the Pod has no use for a start address", for an address record.
  static QString WhatTheRecordIs(quint8 type);
  // The command that writes the copy of fileName, into the current folder (the original's may
  // not be writable), as a shell reads it back.
  static QString Command(const QString& fileName);
  // What to do about a file that holds an address record: the command, or why no copy helps.
  QString Advice(const QString& fileName) const;
  // "0x810000-0x81000F", "0x3FFE".
  static QString Addresses(const Range& range);

 private:
  QString m_why;
  QList<QByteArray> m_lines;
  QList<Range> m_overlaps;
  qsizetype m_addressRecords = 0;
  qsizetype m_rewritten = 0;
  bool m_endReplaced = false;
  qsizetype m_afterTheEnd = 0;

  friend class PodCopyWalk;
};
