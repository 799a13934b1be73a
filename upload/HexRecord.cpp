/*
 * Reads a record's numbers straight from the line on each call; the getters throw on a field that
 * does not convert, while ExpectedChecksum returns none instead.
 */
#include "HexRecord.h"

#include "HexToInt.h"

QByteArrayView HexRecord::Header() const { return RecordField(m_line, 1, HeaderLength); }

QByteArrayView HexRecord::Field(int column, int length) const {
  return RecordField(m_line, column, length);
}

quint16 HexRecord::Count() const { return static_cast<quint16>(HexToInt(Field(CountColumn))); }

quint16 HexRecord::Address() const {
  return static_cast<quint16>(HexToInt(Field(AddressColumn, AddressLength)));
}

quint8 HexRecord::Type() const { return static_cast<quint8>(HexToInt(Field(TypeColumn))); }

quint8 HexRecord::DataByte(int k) const {
  return static_cast<quint8>(HexToInt(Field(DataColumn(k))));
}

quint8 HexRecord::Checksum() const {
  return static_cast<quint8>(HexToInt(Field(ChecksumColumn(Count()))));
}

std::optional<quint8> HexRecord::ExpectedChecksum() const {
  // Every byte of the record before its checksum: count, the address's two, type and data.
  quint8 sum = 0;
  const auto count = HexValue(Field(CountColumn));
  if (!count) return std::nullopt;
  // For ":020100001234B7" the bytes in columns 2 to 13 sum to 49 hex, so the result is B7.
  for (int column = CountColumn; column < ChecksumColumn(quint8(*count)); column += 2) {
    const auto byte = HexValue(Field(column));
    // A line cut inside a byte leaves one digit, which converts but is no whole byte.
    if (!byte || Field(column).size() != 2) return std::nullopt;
    sum += quint8(*byte);
  }
  return quint8(-sum);
}
