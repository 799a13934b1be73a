#pragma once

#include <QString>

class QWidget;

// The dialog that picks the firmware file. It opens at the last file chosen, with the file type
// that was in use when it was chosen.
class FirmwareFileDialog {
 public:
  // The file chosen, or the last file again when the dialog is cancelled.
  QString Ask(QWidget& parent);
  // path: the file now chosen, by the dialog or otherwise; empty for none.
  void Remember(const QString& path) { m_lastFile = path; }

 private:
  QString m_lastFile;
  qsizetype m_lastFileType = 0;  // the file type in use when a file was last chosen
};
