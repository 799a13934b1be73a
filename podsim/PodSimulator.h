#pragma once

#include "ChaosOutput.h"
#include "OutputPacer.h"
#include "PodBehaviour.h"
#include "PodProtocol.h"
#include "Transcript.h"

#include <QObject>
#include <QSocketNotifier>

#include <memory>

class PseudoTerminal;

// The Pod on the master side of a pseudo-terminal: reads what the program writes to the slave
// (through a socket notifier, in the event loop of the thread that owns it), records it, plays
// the Pod's side of the protocol and writes the replies through a pacer. It speaks only when
// spoken to. It does not own the descriptor: destroy it, or call Stop, before the master side
// is closed (PseudoTerminal::HangUp).
class PodSimulator : public QObject {
  Q_OBJECT

 public:
  explicit PodSimulator(int masterFd, const PodBehaviour& behaviour = {},
                        QObject* parent = nullptr);
  explicit PodSimulator(const PseudoTerminal& pty, const PodBehaviour& behaviour = {},
                        QObject* parent = nullptr);
  ~PodSimulator() override;

  // A new behaviour starts the Pod over: console mode, nothing pending. The transcript stays.
  void SetBehaviour(const PodBehaviour& behaviour);

  // Everything received from the program, byte for byte, since construction or ClearTranscript.
  QByteArray Received() const { return m_transcript.Received(); }
  // Everything written to the program.
  QByteArray Sent() const { return m_transcript.Sent(); }
  void ClearTranscript() { m_transcript.Clear(); }

  const PodProtocol& Protocol() const { return m_protocol; }
  // Stops reading and writing for good.
  void Stop();

 signals:
  // Traffic as it happens, for a program to print.
  void BytesReceived(const QByteArray& bytes);
  void BytesSent(const QByteArray& bytes);
  // The descriptor failed (read or write); the simulator has stopped.
  void Failed(const QString& text);
  // Chaos: what the line made of a reply, and the Pod gone (the simulator has stopped; the
  // owner takes the Pod off the line, e.g. with PseudoTerminal::HangUp).
  void ChaosAction(const QString& action);
  void Vanished();

 private:
  void ReadAvailable();

  int m_fd;
  Transcript m_transcript;
  OutputPacer m_pacer;
  ChaosOutput m_chaos;
  PodProtocol m_protocol;
  std::unique_ptr<QSocketNotifier> m_readable;
};
