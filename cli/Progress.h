#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <memory>
#include <optional>

class TerminalResizeWatch;

// Where a run's two bars go. Positions are percentages, 0 to 100.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void Upload(int percent) = 0;
  virtual void Burn(int percent) = 0;
  // The run is over, having sent bytesSent: whatever is still open on the output is closed,
  // and the upload's rate follows.
  virtual void Finish(qint64 bytesSent) = 0;
  // A line of its own beside the bars.
  virtual void Note(const QString& line) = 0;
};

// The times of a run's bars on the tick counter: each bar's time left from its rate since it
// first moved, and the upload's rate.
class BarTimes {
 public:
  void Upload(int percent);
  void Burn(int percent);
  // "0:21 left"; empty until a bar has moved twice, and once it is full.
  QString UploadLeft() const;
  QString BurnLeft() const;
  // "Sent 1234 bytes in 10.20 s (121 bytes/s)", over the upload bar's time from its first
  // position to its last move; empty when it never moved.
  QString Rate(qint64 bytesSent) const;

 private:
  struct Bar {
    std::optional<quint32> firstMove;  // when it first left its start
    int firstPercent = 0;
    int percent = -1;
    quint32 lastMove = 0;
  };
  static void Move(Bar& bar, int percent);
  static QString Left(const Bar& bar);

  Bar m_upload;
  Bar m_burn;
  std::optional<quint32> m_uploadStart;  // the upload bar's first position
};

// A line for every tenth of a bar that fills, for logs and pipes: "Upload 40% (0:21 left)".
class StepProgress : public Progress {
 public:
  explicit StepProgress(std::FILE* out) : m_out(out) {}

  void Upload(int percent) override;
  void Burn(int percent) override;
  void Finish(qint64 bytesSent) override;
  void Note(const QString& line) override;

 private:
  void Step(const char* name, int percent, int& printed, const QString& left);

  std::FILE* m_out;
  BarTimes m_times;
  int m_upload = 0;  // the last tenth printed, in percent
  int m_burn = 0;
};

// The bars on one terminal line, redrawn in place when a percentage changes, in as many
// parts as the terminal's width holds: both bars with their time left, the moving bar alone
// with its time, without it, its name and percentage, the percentage alone. The line never
// reaches the last column, where some terminals start a new row at once.
class TerminalProgress : public Progress {
 public:
  // columns: the terminal's width; 0 when it does not say, taken as 80.
  explicit TerminalProgress(std::FILE* out, int columns = 0);
  ~TerminalProgress() override;

  void Upload(int percent) override;
  void Burn(int percent) override;
  void Finish(qint64 bytesSent) override;
  void Note(const QString& line) override;

  // The terminal has a new width: the line is drawn again to fit it.
  void Resize(int columns);
  // Follows the width of out's terminal as its window changes size.
  void FollowTerminal();

 private:
  void Draw();
  void EndLine();

  std::FILE* m_out;
  int m_columns;
  BarTimes m_times;
  int m_upload = -1;
  int m_burn = -1;
  bool m_drawn = false;
  qsizetype m_drawnLength = 0;  // what the next draw must cover
  std::unique_ptr<TerminalResizeWatch> m_watch;
};

// What a whole line starts with on out: "\r" on a terminal, where it covers the "^C" that the
// terminal echoed for a Ctrl-C while the program was writing other lines; nothing elsewhere.
const char* LineStart(std::FILE* out);

// The bars for a stream: redrawn in place on a terminal, a line per tenth elsewhere.
std::unique_ptr<Progress> ProgressFor(std::FILE* out);
