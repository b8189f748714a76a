#include "platform/toolkit/tree.h"

#include <QMouseEvent>

#include "common/errors.h"
#include "platform/toolkit/image_list.h"

namespace varnick::toolkit {

namespace {
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
}  // namespace

Tree::Tree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    connect(this, &QTreeWidget::itemExpanded, this, [this](Node* n) {
        emit expand(n);
        // The view keeps for every row it shows whether the row has children (its expand arrow)
        // and updates that row by row as nodes come in; nodes that an Expand handler adds below
        // the rows just shown can be missed, leaving a folder with sub-folders without its arrow.
        // Laying the shown rows out again takes every arrow from the nodes themselves.
        scheduleDelayedItemsLayout();
    });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { selectionChangedByUser(); });
    connect(this, &QTreeWidget::itemClicked, this, [this](Node* n) {
        if (!pressSelected_) emit nodeClick(n);
        pressSelected_ = false;
    });
}

void Tree::mousePressEvent(QMouseEvent* event) {
    pressSelected_ = false;
    QTreeWidget::mousePressEvent(event);
}

void Tree::selectionChangedByUser() {
    if (selectingFromCode_) return;
    const QList<Node*> selected = selectedItems();
    if (selected.size() != 1) return;
    pressSelected_ = true;
    emit nodeClick(selected.front());
}

void Tree::selectNode(Node* node) {
    selectingFromCode_ = true;
    setCurrentItem(node);
    node->setSelected(true);
    selectingFromCode_ = false;
    scrollToItem(node);
}

QIcon Tree::iconOf(const QString& normal, const QString& selected) const {
    QIcon icon;
    if (!images_) return icon;
    if (images_->contains(normal)) icon.addPixmap(images_->picture(normal), QIcon::Normal);
    const QString shown = selected.isEmpty() ? normal : selected;
    if (images_->contains(shown)) icon.addPixmap(images_->picture(shown), QIcon::Selected);
    return icon;
}

Tree::Node* Tree::addNode(Node* parent, const QString& key, const QString& text,
                          const QString& image) {
    if (keys_.contains(key)) throw VbError(35602, "Key is not unique in collection");
    auto* n = parent ? new Node(parent) : new Node(this);
    n->setText(0, text);
    n->setData(0, kKeyRole, key);
    n->setData(0, kImageRole, image);
    n->setIcon(0, iconOf(image, QString()));
    keys_.insert(key, n);
    return n;
}

QString Tree::keyOf(const Node* node) {
    return node->data(0, kKeyRole).toString();
}
QString Tree::tagOf(const Node* node) {
    return node->data(0, kTagRole).toString();
}
void Tree::setTagOf(Node* node, const QString& tag) {
    node->setData(0, kTagRole, tag);
}

void Tree::setSelectedImage(Node* node, const QString& image) {
    node->setIcon(0, iconOf(node->data(0, kImageRole).toString(), image));
}

QString Tree::fullPath(const Node* node, const QString& separator) {
    QString path = node->text(0);
    for (const Node* p = node->parent(); p; p = p->parent()) path = p->text(0) + separator + path;
    return path;
}

void Tree::clearNodes() {
    const QSignalBlocker block(this);
    keys_.clear();
    clear();
}

}  // namespace varnick::toolkit
