#pragma once

#include <QByteArray>

// Where the Pod's protocol puts what it says. Everything queues, in call order.
class PodOutput {
 public:
  virtual ~PodOutput() = default;
  // A reply: goes out in one burst, or in pieces, as the output is set up.
  virtual void Send(const QByteArray& bytes) = 0;
  // Silence of this many milliseconds before whatever is queued next.
  virtual void Hold(int ms) = 0;
  // Forgets everything not yet sent.
  virtual void Drop() = 0;
};
