#pragma once

#include <QString>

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
