// A tree of nodes with unique keys, texts, pictures from an image list and a tag, each node's
// children sorted by text.
//
// Expand is raised when a node is expanded by the user or by code (also for a node without
// children yet, so that its children can be loaded then); every node that has children shows
// its expand arrow, also the nodes that an Expand handler adds below it. NodeClick is raised when
// the user makes a node the selected one, however: a click, the arrow keys or typing the start of
// its name; a click on the node already selected raises it once more. Code selects a node with
// selectNode, which raises nothing. A node's selected picture is shown while it is selected.
#pragma once

#include <QHash>
#include <QTreeWidget>

namespace varnick::toolkit {

class ImageList;

class Tree : public QTreeWidget {
    Q_OBJECT
  public:
    using Node = QTreeWidgetItem;

    explicit Tree(QWidget* parent = nullptr);
    void setImageList(const ImageList* images) { images_ = images; }

    // Adds a node below parent (nullptr for a root node), in its place among its siblings sorted
    // by text. A key already present raises error 35602 "Key is not unique in collection".
    Node* addNode(Node* parent, const QString& key, const QString& text, const QString& image);
    Node* node(const QString& key) const { return keys_.value(key); }
    static QString keyOf(const Node* node);
    static QString tagOf(const Node* node);
    static void setTagOf(Node* node, const QString& tag);
    void setSelectedImage(Node* node, const QString& image);
    // Makes node the current and only selected node and scrolls it into view, without raising
    // NodeClick.
    void selectNode(Node* node);
    // The texts from the root down to the node, joined with separator.
    static QString fullPath(const Node* node, const QString& separator);
    // Removes every node.
    void clearNodes();
    int nodeCount() const { return static_cast<int>(keys_.size()); }

  signals:
    void expand(QTreeWidgetItem* node);
    void nodeClick(QTreeWidgetItem* node);

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void selectionChangedByUser();
    QIcon iconOf(const QString& normal, const QString& selected) const;
    const ImageList* images_ = nullptr;
    QHash<QString, Node*> keys_;
    bool selectingFromCode_ = false;
    // Set when a mouse press changed the selection: the click that follows raised NodeClick
    // already.
    bool pressSelected_ = false;
};

}  // namespace varnick::toolkit
