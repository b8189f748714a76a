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
    // Nodes go into their sorted place as they are added (addNode). The widget's own sorting
    // is left off: it sorts later, on a timer or inside any call that reads a child, moving
    // rows under the view while an Expand handler is still adding nodes, and the view then
    // keeps rows that hold sub-folders without their expand arrow.
    setSortingEnabled(false);
    connect(this, &QTreeWidget::itemExpanded, this, [this](Node* n) { emit expand(n); });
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
    auto* n = new Node;
    n->setText(0, text);
    n->setData(0, kKeyRole, key);
    n->setData(0, kImageRole, image);
    n->setIcon(0, iconOf(image, QString()));
    // After the siblings whose text sorts before it or equal to it (by character code).
    const auto textAt = [this, parent](int i) {
        return (parent ? parent->child(i) : topLevelItem(i))->text(0);
    };
    int low = 0;
    int high = parent ? parent->childCount() : topLevelItemCount();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (QString::compare(text, textAt(mid), Qt::CaseSensitive) < 0) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    if (parent) {
        parent->insertChild(low, n);
    } else {
        insertTopLevelItem(low, n);
    }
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
