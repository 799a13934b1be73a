#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// An error that ends a programming run without an outcome: a field that does not convert,
// a file that cannot be read, a record line asked for past the last one. Its words are Text();
// what() holds them too, for code that knows only the standard exception.
class UploadError : public std::runtime_error {
 public:
  explicit UploadError(const QString& text)
      : std::runtime_error(text.toStdString()), m_text(text) {}
  explicit UploadError(const std::string& text) : UploadError(QString::fromStdString(text)) {}
  explicit UploadError(const char* text) : UploadError(QString::fromUtf8(text)) {}
  const QString& Text() const { return m_text; }

 private:
  QString m_text;
};

// What stops a run before anything is sent (a file that cannot be read, a record line that
// cannot be sent): the text is the finding and says that nothing was sent; Finding() is the
// finding alone, for a check that never sends.
class NothingSentError : public UploadError {
 public:
  explicit NothingSentError(const QString& finding)
      : UploadError(finding + QStringLiteral(" Nothing was sent to the Pod.")),
        m_finding(finding) {}
  const QString& Finding() const { return m_finding; }

 private:
  QString m_finding;
};

// A record line, or the lack of one, that keeps the file from being sent: found before anything
// is sent.
class RecordRefusal : public NothingSentError {
 public:
  using NothingSentError::NothingSentError;
};

// The line to the Pod died where only the Pod's silence would let the run go on.
class LineLostError : public UploadError {
 public:
  using UploadError::UploadError;
};
