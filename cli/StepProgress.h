#pragma once

#include "Progress.h"

#include <cstdio>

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
