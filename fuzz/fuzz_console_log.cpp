// The console's rules over a log of what happens at the console: commands and bare text sent,
// lines received, and a run's echoes. After every step the Sent and Received logs hold the same
// number of lines, and both match a plain model of the rules.
//
// Input: steps of one byte (the kind) and one byte (the text's length), then the text.

#include "Console.h"
#include "ListLog.h"
#include "SerialLink.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

struct Model {
  QList<QByteArray> sent{QByteArray()};
  QList<QByteArray> received{QByteArray()};
  bool awaiting = false;

  void Logged(const QByteArray& text) {
    sent << text;
    received << "...";
    awaiting = true;
  }
  void Received(const QByteArray& line) {
    if (awaiting) {
      received.last() = line;
    } else {
      received << line;
      sent << "...";
    }
    awaiting = false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SerialLink com;  // closed: the console's sends go nowhere, as with no Pod connected
  ListLog sent, received;
  Console console(com, sent, received);
  Model model;

  for (size_t at = 0; at + 2 <= size;) {
    const uint8_t kind = data[at] % 5;
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    const QByteArray text(reinterpret_cast<const char*>(data + at + 2), qsizetype(length));
    at += 2 + length;
    switch (kind) {
      case 0:
        console.SendCommand(text);
        model.Logged(text);
        break;
      case 1:
        console.SendText(text);
        model.Logged(text);
        break;
      case 2:
        console.ReceivedLine(text);
        model.Received(text);
        break;
      case 3:
        console.EchoSent(text);
        model.sent.last() += text;
        break;
      case 4:
        console.EchoReturn();
        model.sent << QByteArray();
        model.received << "...";
        break;
    }
    if (sent.LineCount() != received.LineCount()) std::abort();
  }
  if (sent.lines != model.sent || received.lines != model.received) std::abort();
  if (console.AwaitingReply() != model.awaiting) std::abort();
  return 0;
}
