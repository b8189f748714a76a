// A tab control whose pages place their controls relative to the control's own top-left
// corner, tab row included (a control at top 480 sits below a tab row of about 300 twips), as
// the windows' layouts give them. Qt's QTabWidget would place pages below its tab row.
//
// A click on another tab hides the current page only after the control that has the focus in
// it has passed its checks, exactly as when the focus leaves it (validation.h): a refusal
// keeps the page and the focus, and the tab does not change. A tab chosen from code is shown
// without checks.
#pragma once

#include <QIcon>
#include <QWidget>
#include <vector>

class QTabBar;

namespace varnick::toolkit {

class TabStrip : public QWidget {
    Q_OBJECT
  public:
    explicit TabStrip(QWidget* parent = nullptr);
    // A new tab; its page covers the whole control and holds the tab's controls.
    QWidget* addTab(const QString& caption, const QIcon& picture = {});
    QWidget* page(int tab) const { return pages_.at(static_cast<size_t>(tab)); }
    int tabCount() const { return static_cast<int>(pages_.size()); }
    int currentTab() const;
    void setCurrentTab(int tab);
    // The tab whose page holds the control, -1 for none.
    int tabHolding(const QWidget* control) const;

  signals:
    // The mouse over the tab row or a page's bare surface, in twips within the control.
    void mouseMoved(int x, int y);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showCurrentPage();
    QTabBar* bar_;
    std::vector<QWidget*> pages_;
};

}  // namespace varnick::toolkit
