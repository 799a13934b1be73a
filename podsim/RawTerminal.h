#pragma once

#include <QString>

// A terminal that exists already (a serial device, the host side of an emulator's serial line)
// opened for the Pod in raw mode, without becoming anyone's controlling terminal. The
// descriptor is non-blocking and closes with the object.
class RawTerminal {
 public:
  explicit RawTerminal(const QString& path);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool IsValid() const { return m_fd >= 0; }
  QString ErrorText() const { return m_error; }
  int Fd() const { return m_fd; }
  void Close();

 private:
  int m_fd = -1;
  QString m_error;
};
