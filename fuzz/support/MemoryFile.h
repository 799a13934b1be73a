#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

// A file that lives in memory and is rewritten for every input, so that the code under test
// opens and reads a real file by name without touching the disk.
class MemoryFile {
 public:
  MemoryFile() : m_fd(::memfd_create("kestrel-fuzz", MFD_CLOEXEC)) {
    if (m_fd < 0) std::abort();
  }
  ~MemoryFile() { ::close(m_fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the content; returns the name to open it by.
  QString Write(const uint8_t* data, size_t size) {
    if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, data, size, 0) != ssize_t(size)) std::abort();
    return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
  }

 private:
  int m_fd;
};
