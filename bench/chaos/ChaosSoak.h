#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

class DialogCloser;
class WindowFixture;

// Whole programming runs from the real window against the simulated Pod in chaos mode, one
// fresh pseudo-terminal and seed per run. The program's clock runs timeScale times faster and
// the Pod's delays shrink to match, so that runs that wait out every limit still end soon.
class ChaosSoak {
 public:
  struct Tally {
    QMap<QString, int> endings;  // the outcome's tag, or "error: " and the error's text
    QStringList strays;          // runs that ended in anything else: seed and what happened
    quint32 longestMs = 0;       // the longest run in the program's own time
    quint32 longestSeed = 0;
  };

  // The runs all use one small firmware file: two data records and the end record.
  explicit ChaosSoak(int timeScale);
  ~ChaosSoak();

  // One run with the Pod's chaos from this seed; adds how it ended to the tally.
  void Run(quint32 seed);
  const Tally& Result() const { return m_tally; }

  // The longest a run of the soak's file may take if the Pod uses every limit to the full.
  static quint32 LimitMs();

 private:
  void Reconnect();

  int m_timeScale;
  QTemporaryDir m_folder;
  std::unique_ptr<WindowFixture> m_window;
  std::unique_ptr<DialogCloser> m_closer;
  QTimer m_clock;
  Tally m_tally;
};
