/*
 * A state machine over one record, fed a character at a time. Start resets everything and waits
 * for the header; the record type, the transfer mode and the count then choose the path: data
 * bytes and checksum, the whole line, or the body of a non-data record. Data records pass through
 * the tail to their CR. Once complete, it ignores characters until Start is called again.
 */
#include "RecordReader.h"

#include "PodReplies.h"

#include <utility>

using PodReplies::HexValue;

void RecordReader::Start(bool wholeLine) {
  *this = RecordReader();
  m_wholeLine = wholeLine;
  m_phase = Phase::Header;
}

quint8 RecordReader::TakeByte(const QByteArray& digits) {
  const auto value = quint8(HexValue(digits));
  m_recordSum = quint8(m_recordSum + value);
  return value;
}

void RecordReader::TakeHeader() {
  bool countOk = false, addressOk = false, typeOk = false;
  m_count = HexValue(m_text.mid(1, 2), &countOk);
  m_address = quint16(HexValue(m_text.mid(3, 4), &addressOk));
  m_type = HexValue(m_text.mid(7, 2), &typeOk);
  if (!countOk || !addressOk || !typeOk) {
    m_phase = Phase::Complete;
    return;
  }
  // The header :02010000 gives 2 + 1 + 0 + 0 = 3; data bytes 10 and 20 (hex) bring the sum to 33,
  // and the checksum CD wraps it to 0.
  m_recordSum = quint8(m_count + (m_address >> 8) + (m_address & 0xFF) + m_type);
  if (m_type != 0) {
    m_phase = Phase::OtherBody;
    m_remaining = 2 * m_count + 2;
  } else if (m_wholeLine) {
    m_phase = Phase::Line;
    m_remaining = 2 * m_count + 2;
  } else {
    // A count of 0 goes straight to the checksum, because the Data phase is left only after a last
    // byte.
    m_phase = m_count > 0 ? Phase::Data : Phase::Checksum;
  }
}

RecordReader::Step RecordReader::Feed(char c) {
  if (m_phase == Phase::Complete) return Step::Nothing;
  m_text += c;
  switch (m_phase) {
    case Phase::Header:
      if (m_text.size() < 9) return Step::Nothing;
      TakeHeader();
      if (m_phase == Phase::Complete) return Step::Malformed;
      return m_type == 0 ? Step::Header : Step::Nothing;

    case Phase::Data:
      m_pair += c;
      if (m_pair.size() < 2) return Step::Nothing;
      m_value = TakeByte(std::exchange(m_pair, {}));
      m_dataSum = quint16(m_dataSum + m_value);
      ++m_byteIndex;
      if (m_byteIndex + 1 == m_count) m_phase = Phase::Checksum;
      return Step::DataByte;

    case Phase::Checksum:
      m_pair += c;
      if (m_pair.size() < 2) return Step::Nothing;
      TakeByte(std::exchange(m_pair, {}));
      m_phase = Phase::Tail;
      return Step::Nothing;

    case Phase::Line:
      if (--m_remaining > 0) return Step::Nothing;
      // The loop runs one pair past the data: at k equal to m_count it reads the checksum, which
      // joins the record sum but not the data sum.
      for (int k = 0; k <= m_count; ++k) {
        const quint8 value = TakeByte(m_text.mid(9 + 2 * k, 2));
        if (k < m_count) m_dataSum = quint16(m_dataSum + value);
      }
      m_phase = Phase::Tail;
      return Step::LineEnd;

    case Phase::Tail:
      // Byte mode: the CR after the checksum digits. Whole-line mode: whatever the line held
      // beyond its checksum field, the checksum digits once more, then the CR.
      if (c != '\r') return Step::Nothing;
      m_phase = Phase::Complete;
      return Step::RecordEnd;

    case Phase::OtherBody:
      if (--m_remaining > 0) return Step::Nothing;
      m_phase = Phase::Complete;
      return m_type == 1 ? Step::EndRecord : Step::OtherRecord;

    case Phase::Complete:
      break;
  }
  return Step::Nothing;
}
