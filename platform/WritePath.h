#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The way to a name that Kestrel writes or creates (a log, a history, the COM folder's files),
// taken one part at a time through descriptors: a symbolic link anywhere on it is followed only
// when it belongs to the user Kestrel runs as or to root, so that another user's link never
// turns a write onto someone else's file. The folder reached is held open, and what is opened
// in it is what was judged: a link put in its place since is not followed.
class WritePath {
 public:
  // followLastLink: whether a link standing at the name itself may be followed under the same
  // rule (a log, a history), or is never opened through (the COM folder's own files).
  WritePath(const QString& path, bool followLastLink);
  ~WritePath();
  WritePath(const WritePath&) = delete;
  WritePath& operator=(const WritePath&) = delete;

  // Why the name may not be written: a link of another user on the way, naming the link and its
  // owner, or a link at the name where none is followed; empty otherwise.
  QString Refusal() const { return m_refusal; }
  // The system's error when the folder could not be reached (ENOENT, ELOOP, EACCES); 0 when it
  // was, or when there is a refusal.
  int Error() const { return m_error; }

  // The folder reached, -1 when it was not; the name in it, never a link unless followLastLink
  // was false and one stands there.
  int Folder() const { return m_folder; }
  QByteArray Name() const { return m_name; }

  // Opens the name in the folder with flags and O_NOFOLLOW; -1 with errno otherwise (ELOOP for
  // a link put there since it was judged).
  int Open(int flags, mode_t mode) const;

 private:
  void Walk(QByteArrayList parts, QString shown, bool followLastLink);
  bool Enter(const QByteArray& part, QString& shown, QByteArrayList& rest, int& links);
  // The target of the link at part, when it may be followed; a refusal otherwise.
  bool Follow(int link, const QString& shown, QByteArray& target);

  int m_folder = -1;
  QByteArray m_name;
  QString m_refusal;
  int m_error = 0;
};
