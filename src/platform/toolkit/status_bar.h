// A status bar of numbered panels (1 to the count), each with a text, a tag and a visibility.
//
// Text panels are as wide as their texts; spacer panels share the width that is left. A hidden
// panel takes no room: its left edge is where it would stand and its width is 0. Lefts and
// widths are in twips, from the bar's left edge. Mouse moves over the bar are reported with
// their position in twips.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

namespace varnick::toolkit {

class StatusBar : public QWidget {
    Q_OBJECT
  public:
    explicit StatusBar(int panelCount, QWidget* parent = nullptr);

    int panelCount() const { return static_cast<int>(panels_.size()); }
    QString panelText(int panel) const { return at(panel).text; }
    void setPanelText(int panel, const QString& text);
    QString panelTag(int panel) const { return at(panel).tag; }
    void setPanelTag(int panel, const QString& tag) { at(panel).tag = tag; }
    bool panelVisible(int panel) const { return at(panel).visible; }
    void setPanelVisible(int panel, bool visible);
    // Spacers share the free width instead of fitting their texts.
    void setSpacer(int panel, bool spacer = true);
    int panelLeft(int panel) const;
    int panelWidth(int panel) const;
    // Keeps the bar along the bottom edge of its container at the container's full width.
    void dockBottom();

  signals:
    void mouseMoved(int x, int y);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void followContainer();
    struct Panel {
        QString text;
        QString tag;
        bool visible = true;
        bool spacer = false;
        int left = 0;   // pixels, laid out
        int width = 0;  // pixels, laid out
    };
    Panel& at(int panel);
    const Panel& at(int panel) const;
    void layoutPanels();

    std::vector<Panel> panels_;
};

}  // namespace varnick::toolkit
