// Writes kestrel-cli's EXIT STATUS section for help2man (--include) from the status table the
// program itself prints, so that the man page cannot drift from it.

#include "RunReport.h"

#include <cstdio>
#include <string>

namespace {

// Text as roff reads it: backslashes and hyphens escaped, so that "--log" stays two hyphens.
std::string Roff(const char* text) {
  std::string roff;
  for (const char* c = text; *c; ++c) {
    if (*c == '\\' || *c == '-') roff += '\\';
    roff += *c;
  }
  return roff;
}

}  // namespace

int main() {
  std::puts(
      "[EXIT STATUS]\n"
      ".B kestrel-cli program\n"
      "ends with one of these statuses:");
  for (const ExitStatusMeaning& row : kExitStatusMeanings)
    std::printf(".TP\n.B %d\n%s\n", int(row.Status), Roff(row.Meaning).c_str());
  std::puts(
      ".PP\n"
      ".B kestrel-cli check\n"
      "ends with 0 when it finds nothing, 1 for any finding and 6 when the file cannot be "
      "read.\n"
      ".PP\n"
      ".B kestrel-cli ports\n"
      "ends with 0.\n"
      ".PP\n"
      "Stopped by Ctrl+C, SIGTERM or SIGHUP, kestrel-cli ends by that signal once its runs have "
      "stopped (a shell shows 130, 143 or 129), after printing their outcomes.");
  return 0;
}
