#pragma once

#include "Progress.h"

#include <cstdio>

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
