#pragma once

#include <QSplitter>

// A splitter whose first pane snaps shut when its handle is dragged to snapSize pixels or less
// from the start, and whose handles carry a hint of their own. The hint is not the splitter's
// toolTip, which the panes and everything in them would show too.
class SnapSplitter : public QSplitter {
  Q_OBJECT
  Q_PROPERTY(int snapSize MEMBER m_snapSize WRITE setSnapSize)
  Q_PROPERTY(QString handleToolTip MEMBER m_handleToolTip WRITE setHandleToolTip)

 public:
  explicit SnapSplitter(QWidget* parent = nullptr);

  void setSnapSize(int size);
  void setHandleToolTip(const QString& text);

 protected:
  QSplitterHandle* createHandle() override;

 private:
  void SnapFirstPane(int pos, int index);

  int m_snapSize = 0;
  QString m_handleToolTip;
};
