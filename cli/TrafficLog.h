#pragma once

#include "ListLog.h"

#include <QByteArray>
#include <QString>

// The Sent and Received logs of a run, kept as the window's details area keeps them.
class TrafficLog {
 public:
  LineLog& Sent() { return m_sent; }
  LineLog& Received() { return m_received; }

  // The heading line (which port, which device), then both logs side by side, one line pair
  // per line: Sent, padded, " | ", Received. Control characters are written as <CR>, <LF>,
  // <ESC>, <NUL>, <TAB> or <hh>.
  QByteArray Text(const QString& heading) const;

 private:
  ListLog m_sent;
  ListLog m_received;
};
