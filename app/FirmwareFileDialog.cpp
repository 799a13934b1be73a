#include "FirmwareFileDialog.h"

#include <QFileDialog>

#include <algorithm>

namespace {

struct FileType {
  const char* description;
  const char* pattern;
};
const FileType kFileTypes[] = {
    {"Intel Hex Firmware Files (*.HEX)", "*.hex"},
    {"QUARRA Firmware Files (*.QRA)", "*.qra"},
    {"Pellomar Firmware Files (*.PLM)", "*.plm"},
    {"All Files (*.*)", "*"},
};

}  // namespace

QString FirmwareFileDialog::Ask(QWidget& parent) {
  QFileDialog dialog(&parent, QStringLiteral("Kestrel: Select a HEX file to load"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The dialog lists each type by its description alone and filters by the pattern behind it,
  // whatever the case of the names.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  QStringList filters;
  QStringList descriptions;
  for (const FileType& type : kFileTypes) {
    descriptions << QLatin1String(type.description);
    filters << QStringLiteral("%1 (%2)").arg(descriptions.last(), QLatin1String(type.pattern));
  }
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters[m_lastFileType]);
  if (!m_lastFile.isEmpty()) dialog.selectFile(m_lastFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return m_lastFile;
  // The dialog names the type in use by its description.
  m_lastFileType = std::max<qsizetype>(0, descriptions.indexOf(dialog.selectedNameFilter()));
  return dialog.selectedFiles().constFirst();
}
