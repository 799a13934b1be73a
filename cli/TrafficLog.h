#pragma once

#include "ListLog.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A run's traffic: every byte that went out and every byte that came back, in order, each piece
// with its time; and the Sent and Received logs, kept as the window's details area keeps them.
// What went out is taken from the engine's echo into the Sent log (its text joins the last line,
// a CR opens the next one); what came back, from each read as the link keeps it.
class TrafficLog {
 public:
  TrafficLog();

  LineLog& Sent() { return m_sentEcho; }
  LineLog& Received() { return m_received; }

  // From now on the times count from here: the port has opened.
  void Start();
  // A read the link has just kept.
  void RecordReceived(const QByteArray& read);

  // The heading line (which port, which device); the traffic in order, one row per piece: the
  // milliseconds since the port opened, "sent" or "received", the bytes; then both logs side
  // by side, one line pair per line: Sent, padded, " | ", Received. Control characters are
  // written as <CR>, <LF>, <ESC>, <NUL>, <TAB> or <hh>.
  QByteArray Text(const QString& heading) const;

 private:
  // The Sent log, which records each send the engine echoes into it.
  class SentEcho : public LineLog {
   public:
    explicit SentEcho(TrafficLog& log) : m_log(log) {}
    int LineCount() const override { return m_log.m_sent.LineCount(); }
    void AppendLine(const QByteArray& line) override;
    void ReplaceLastLine(const QByteArray& line) override { m_log.m_sent.ReplaceLastLine(line); }
    void AppendToLastLine(const QByteArray& text) override;
    void RemoveFirstLines(int count) override { m_log.m_sent.RemoveFirstLines(count); }

   private:
    TrafficLog& m_log;
  };

  struct Piece {
    quint32 ms;
    bool sent;
    QByteArray bytes;
  };
  // Bytes that went one way within the same millisecond as the last piece join it.
  void Record(bool sent, const QByteArray& bytes);
  QByteArray InOrder() const;
  QByteArray SideBySide() const;

  ListLog m_sent;
  ListLog m_received;
  SentEcho m_sentEcho{*this};
  quint32 m_start;
  QList<Piece> m_pieces;
};
