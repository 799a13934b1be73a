#pragma once

#include <QString>
#include <cstdio>
#include <memory>

// Where a run's two bars go. Positions are percentages, 0 to 100.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void Upload(int percent) = 0;
  virtual void Burn(int percent) = 0;
  // The run is over: whatever is still open on the output is closed.
  virtual void Finish() = 0;
  // A line of its own beside the bars.
  virtual void Note(const QString& line) = 0;
};

// A line for every tenth of a bar that fills, for logs and pipes: "Upload 40%".
class StepProgress : public Progress {
 public:
  explicit StepProgress(std::FILE* out) : m_out(out) {}

  void Upload(int percent) override;
  void Burn(int percent) override;
  void Finish() override {}
  void Note(const QString& line) override;

 private:
  void Step(const char* name, int percent, int& printed);

  std::FILE* m_out;
  int m_upload = 0;  // the last tenth printed, in percent
  int m_burn = 0;
};

// Both bars on one terminal line, redrawn in place when a percentage changes.
class TerminalProgress : public Progress {
 public:
  explicit TerminalProgress(std::FILE* out) : m_out(out) {}

  void Upload(int percent) override;
  void Burn(int percent) override;
  void Finish() override;
  void Note(const QString& line) override;

 private:
  void Draw();

  std::FILE* m_out;
  int m_upload = -1;
  int m_burn = -1;
  bool m_drawn = false;
};

// The bars for a stream: redrawn in place on a terminal, a line per tenth elsewhere.
std::unique_ptr<Progress> ProgressFor(std::FILE* out);
