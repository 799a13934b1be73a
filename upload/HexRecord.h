#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// One record line of a firmware file, read where its fields stand. Columns count from 1, the
// record mark ':' being column 1; n is the byte count:
//   2-3 byte count, 4-7 load address, 8-9 record type, 2k+8 and 2k+9 data byte k (k = 1 ... n),
//   2n+10 and 2n+11 the record checksum; anything after it is no field.
// A field is the characters of the line at its columns, as far as the line holds them, and each
// value is taken from the line when it is asked for: a field that does not convert throws
// UploadError (HexToInt) just then.
class HexRecord {
 public:
  // The only line that ends the data: a record whose type is not 0 must be exactly this.
  static constexpr QByteArrayView EndRecord{":00000001FF"};

  // The record types of Intel HEX. The Pod takes data and the end record only; compilers also
  // write the address records.
  enum RecordType : quint8 {
    DataType = 0,
    EndOfFileType = 1,
    ExtendedSegmentAddressType = 2,
    StartSegmentAddressType = 3,
    ExtendedLinearAddressType = 4,
    StartLinearAddressType = 5,
  };

  static constexpr int CountColumn = 2;
  static constexpr int AddressColumn = 4;
  static constexpr int TypeColumn = 8;
  static constexpr int HeaderLength = 9;  // mark, count, address and type
  static constexpr int DataColumn(int k) { return HeaderLength + 2 * k - 1; }
  static constexpr int ChecksumColumn(int count) { return DataColumn(count + 1); }
  static constexpr int LastColumn(int count) { return ChecksumColumn(count) + 1; }
  static constexpr int AddressLength = 4;  // every other field is two digits

  explicit HexRecord(QByteArrayView line) : m_line(line) {}

  QByteArrayView Line() const { return m_line; }
  // The header as sent in byte mode: mark, count, address and type, as far as the line has them.
  QByteArrayView Header() const;
  // The characters of the field that begins at column, as far as the line holds them.
  QByteArrayView Field(int column, int length = 2) const;

  quint16 Count() const;
  quint16 Address() const;
  quint8 Type() const;
  quint8 DataByte(int k) const;
  quint8 Checksum() const;

  // The end-of-data rule: a record of type 0 carries data; any other ends the data, and then
  // only the end record lets the run go on.
  bool IsData() const { return Type() == DataType; }
  bool IsEndRecord() const { return m_line == EndRecord; }

  // The checksum that the record's own bytes call for (the two's complement of their sum), or
  // none when a field of them does not convert.
  std::optional<quint8> ExpectedChecksum() const;

 private:
  QByteArrayView m_line;
};
