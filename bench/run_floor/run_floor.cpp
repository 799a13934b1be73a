// A whole programming run of a 4 KB image against the simulated Pod paced at 9600 baud, in
// byte mode and in whole-line mode, against the protocol's floor for the same run: the wire
// time of every character both ways (10 bit times each), the two 200 ms silence checks per
// data record, the 5 ms read completion gap per reply and the dialogue's fixed pauses.
// Usage: run_floor [data bytes, default 4096]

#include "Console.h"
#include "FirmwareUploader.h"
#include "NullLog.h"
#include "OutcomeMessage.h"
#include "PodSimulator.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "UploadView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kBaud = 9600;
constexpr int kRecordBytes = 16;

class OutcomeView : public UploadView {
 public:
  QString outcome;
  bool DetailsVisible() const override { return false; }
  void SetUploadBar(int) override {}
  void SetBurnBar(int) override {}
  void SetGuidance(quint8) override {}
  void ShowOutcomeBox(const OutcomeMessage& message) override { outcome = message.Caption; }
};

QByteArray Image(int dataBytes, int* records) {
  QByteArray hex;
  *records = 0;
  for (int address = 0; address < dataBytes; address += kRecordBytes) {
    const int n = std::min(kRecordBytes, dataBytes - address);
    QByteArray record;
    record.append(char(n)).append(char(address >> 8)).append(char(address & 0xFF)).append('\0');
    for (int i = 0; i < n; ++i) record.append(char((address + i) * 7));
    quint8 sum = 0;
    for (char byte : record) sum += quint8(byte);
    record.append(char(quint8(-sum)));
    hex += ':' + record.toHex().toUpper() + "\r\n";
    ++*records;
  }
  return hex + ":00000001FF\r\n";
}

void Measure(const char* mode, const QByteArray& versionAnswer, const QString& file, int dataBytes,
             int records) {
  PseudoTerminal pty(5);
  qputenv("KESTREL_COM_DIR", pty.ComDir().toLocal8Bit());
  PodBehaviour behaviour;
  behaviour.output.baud = kBaud;
  behaviour.version.answer = versionAnswer;
  behaviour.burn.dots = 0;
  behaviour.burn.dotIntervalMs = 0;
  PodSimulator pod(pty, behaviour);
  SerialLink com;
  if (!com.Open(5)) {
    std::fprintf(stderr, "cannot open the link: %s\n", qPrintable(com.LastError()));
    return;
  }
  NullLog sent, received;
  Console console(com, sent, received);
  OutcomeView view;
  FirmwareUploader uploader(com, console, view);

  QElapsedTimer clock;
  clock.start();
  uploader.UploadFirmware(file, [] {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  });
  const double measured = clock.nsecsElapsed() / 1e9;

  const bool byteMode = versionAnswer < "30";
  const double charTime = 10.0 / kBaud;
  const double wire = (pod.Received().size() + pod.Sent().size()) * charTime;
  const double quiet = records * 2 * 0.200;
  // Replies: the prompt, the version, one echo per data byte in byte mode, the checksum,
  // "PROGRAMMING" and "DONE".
  const int replies = 5 + (byteMode ? dataBytes : 0);
  const double gaps = replies * 0.005;
  const double pauses = 1.0;  // after the checksum matched
  const double floor = wire + quiet + gaps + pauses;
  std::printf(
      "run_floor %-10s outcome \"%s\": %.2f s measured, floor %.2f s (wire %.2f, "
      "silence checks %.2f, read gaps %.2f, pauses %.2f): ratio %.2f\n",
      mode, qPrintable(view.outcome), measured, floor, wire, quiet, gaps, pauses, measured / floor);
  // Writes do not wait, so the wire time of what goes out overlaps the silence check that
  // follows it: the sum above overstates what the line itself costs.
  const double overlapFree = floor - pod.Received().size() * charTime;
  std::printf(
      "run_floor %-10s without the outgoing wire time (it overlaps the checks): %.2f s, "
      "ratio %.2f; %.1f ms above that per reply\n",
      mode, overlapFree, measured / overlapFree, (measured - overlapFree) * 1000 / replies);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const int dataBytes = argc > 1 ? std::atoi(argv[1]) : 4096;
  QTemporaryDir folder;
  const QString file = folder.filePath("image.hex");
  int records = 0;
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(Image(dataBytes, &records)) < 0) return 1;
  out.close();
  Measure("byte mode", "2F", file, dataBytes, records);
  Measure("whole-line", "31", file, dataBytes, records);
  return 0;
}
