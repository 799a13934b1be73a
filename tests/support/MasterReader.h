#pragma once

#include "PseudoTerminal.h"

#include <QElapsedTimer>
#include <QTest>

#include <unistd.h>

// Everything the program wrote to the pseudo-terminal within waitMs, with the event loop running
// meanwhile so that queued writes go out.
inline QByteArray ReadFromMaster(const PseudoTerminal& pty, int waitMs = 60) {
  QByteArray all;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < waitMs) {
    QTest::qWait(5);
    char buffer[4096];
    for (ssize_t n; (n = ::read(pty.MasterFd(), buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  }
  return all;
}
