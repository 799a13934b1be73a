// Numbers the adapters of a by-id folder once a barrier opens, so that many can start at the
// same moment: waits for a shared lock on the barrier file that the test holds until all are
// started. Arguments: barrier file, COM folder, by-id folder.

#include "ComFolder.h"

#include <QFile>

#include <sys/file.h>
#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc != 4) return 2;
  QFile barrier(QString::fromLocal8Bit(argv[1]));
  if (!barrier.open(QIODevice::ReadOnly)) return 3;
  std::puts("ready");
  std::fflush(stdout);
  if (::flock(barrier.handle(), LOCK_SH) != 0) return 4;
  ComFolder(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])).NumberAdapters();
  return 0;
}
