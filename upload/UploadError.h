#pragma once

#include <stdexcept>

// An error that ends a programming run without an outcome: a field that does not convert,
// a file that cannot be read, a record line asked for past the last one.
class UploadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A record line, or the lack of one, that keeps the file from being sent: found before anything
// is sent.
class RecordRefusal : public UploadError {
 public:
  using UploadError::UploadError;
};

// The line to the Pod died where only the Pod's silence would let the run go on.
class LineLostError : public UploadError {
 public:
  using UploadError::UploadError;
};
