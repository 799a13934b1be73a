#pragma once

#include <QByteArray>
#include <QtGlobal>

// Takes one Intel HEX record apart as its characters arrive from the program, in byte mode
// (header, two digits per data byte, checksum digits, CR) or in whole-line mode (the whole
// line, then the checksum digits once more and CR). The end record and other non-data records
// end after their checksum field, without CR. Says at each character what has just completed.
class RecordReader {
 public:
  enum class Step {
    Nothing,      // more characters to come
    Header,       // the nine header characters of a data record
    DataByte,     // byte mode: a data byte (ByteValue, ByteIndex, ByteAddress)
    LineEnd,      // whole-line mode: the line up to its checksum field
    RecordEnd,    // the CR that ends a data record
    EndRecord,    // a record of type 1 is complete
    OtherRecord,  // a record of another type is complete (the program never sends one)
    Malformed,    // a header field that is not hexadecimal
  };

  // Begins a record; the ":" is the first character to feed.
  void Start(bool wholeLine);
  Step Feed(char c);

  // The data byte just completed (byte mode).
  quint8 ByteValue() const { return m_value; }
  int ByteIndex() const { return m_byteIndex; }
  quint16 ByteAddress() const { return quint16(m_address + m_byteIndex); }
  // Sum of the data bytes received so far (16 bits, wrapping); non-hex digits count as 0.
  quint16 DataSum() const { return m_dataSum; }
  // Whether count, address, type, data and checksum byte add up to 0 modulo 256.
  bool ChecksumFits() const { return m_recordSum == 0; }

 private:
  enum class Phase { Header, Data, Checksum, Line, Tail, OtherBody, Complete };

  void TakeHeader();
  quint8 TakeByte(const QByteArray& digits);

  bool m_wholeLine = false;
  Phase m_phase = Phase::Complete;
  QByteArray m_text;
  QByteArray m_pair;
  int m_count = 0;
  int m_type = 0;
  quint16 m_address = 0;
  int m_remaining = 0;
  int m_byteIndex = -1;
  quint8 m_value = 0;
  quint16 m_dataSum = 0;
  quint8 m_recordSum = 0;
};
