#pragma once

#include "PodBehaviour.h"
#include "PodOutput.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <random>

// Stands between the Pod's protocol and its output and, when chaos is on, decides at every
// reply what the line makes of it: the right answer, a wrong one (a digit or a letter changed),
// the answer in random pieces, the answer delayed to just short of or just past one of the
// program's limits, noise, an error report, silence, or the Pod gone from the line. Silences
// the protocol asks for (between burn dots) are scaled like the delays.
class ChaosOutput : public PodOutput {
 public:
  enum class Action { Right, Wrong, Pieces, Late, Noise, Report, Silent, Vanish };

  explicit ChaosOutput(PodOutput& output);

  void Configure(const ChaosOptions& options);
  void Send(const QByteArray& bytes) override;
  void Hold(int ms) override;
  void Drop() override;

  // Called when the Pod vanishes; the owner takes it off the line. Nothing is sent after it.
  std::function<void()> OnVanish;
  // Called with every decision, for a program to print.
  std::function<void(Action, const QByteArray& reply)> OnAction;

  static QString Name(Action action);

 private:
  Action Pick();
  QByteArray Wrong(QByteArray bytes);
  void InPieces(const QByteArray& bytes);
  int Scaled(int ms) const;

  PodOutput& m_output;
  ChaosOptions m_options;
  std::mt19937 m_random;
  bool m_vanished = false;
};
