#pragma once

#include <QByteArray>
#include <QString>

// A file that Kestrel writes beside a run (a traffic log, a history): only ever a regular file,
// written in place. A symbolic link anywhere in its name is followed only when it belongs to
// the user running Kestrel or to root (WritePath), so that a link planted by another user never
// turns a write onto a file of someone else's.
class OutputFile {
 public:
  enum class Mode {
    Replace,  // emptied once it is open
    Append,   // whole lines added at the end
  };

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Close(); }

  // Why path can never take output (something other than a regular file stands there, or a
  // link that is not followed); empty when it can, nothing being there yet included.
  static QString Refusal(const QString& path);
  // What path names, for telling whether two names reach one file: the device and inode of
  // what exists there, through links; for a name not there yet, those of its folder with the
  // name. Empty when neither exists.
  static QString Identity(const QString& path);

  // Opens path for writing, made when missing (Replace empties it only once it is known to be
  // the file it should be); false with the reason, the system's words or the refusal.
  bool Open(const QString& path, Mode mode, QString& reason);
  // Replace: writes text whole; false with the reason.
  bool Write(const QByteArray& text, QString& reason);
  // How an append went: written whole, left undone because another process holds the lock
  // (nothing written), or failed with the reason.
  enum class Appended { Whole, LockHeld, Failed };
  // Append: adds line (ended by '\n') under an exclusive lock, on a line of its own even when
  // the file ends in a fragment; a write that fails is taken back, leaving the file as it was.
  // Never waits for the lock.
  Appended AppendLine(const QByteArray& line, QString& reason);
  void Close();

 private:
  int m_fd = -1;
};
