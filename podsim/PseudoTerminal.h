#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A raw pseudo-terminal pair whose slave side is linked as COM<n> in a folder, so that a
// program given KESTREL_COM_DIR opens it like a serial port. The slave stays open here as
// long as the pair lives, which keeps its raw settings in force between opens.
class PseudoTerminal {
 public:
  // Links the slave as COM<portNumber> in comDir, or in a fresh temporary folder when empty.
  explicit PseudoTerminal(int portNumber, const QString& comDir = {});
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool IsValid() const { return m_master >= 0; }
  QString ErrorText() const { return m_error; }
  int MasterFd() const { return m_master; }
  QString SlavePath() const { return m_slavePath; }
  QString ComDir() const { return m_comDir; }
  QString LinkPath() const { return m_linkPath; }

  // Closes the master side: the program on the slave side sees its far end hang up.
  void HangUp();

  // Baud rate currently set on the line by the program on the slave side.
  int SlaveBaud() const;

 private:
  int m_master = -1;
  int m_slave = -1;
  QString m_slavePath;
  QString m_comDir;
  QString m_linkPath;
  QString m_error;
  std::unique_ptr<QTemporaryDir> m_tempDir;
};
