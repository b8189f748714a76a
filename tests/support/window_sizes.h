// Laying a window out at any size: a window system without a window manager keeps neither a
// window's minimum size nor its fixed size, so a window can be made far smaller than its
// controls. At every size the layout must work without a message and put no control of the
// window at a negative place; grown back, every control must be where it was.
#pragma once

#include <gtest/gtest.h>

#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/scripted_messages.h"

namespace varnick::test {

// Sizes in pixels: tiny, narrow and low, and larger than designed.
inline const std::vector<QSize>& windowSizesToTry() {
    static const std::vector<QSize> sizes = {{40, 30},  {200, 150}, {1, 1},      {10, 600},
                                             {900, 10}, {120, 90},  {1900, 1400}};
    return sizes;
}

// Resizes the window to each size (its minimum and maximum dropped first) and lets settle()
// lay it out as the window's resize does, then gives it its size back.
inline void expectLaidOutAtEverySize(QWidget* window, const ScriptedMessageService& messages,
                                     const std::function<void()>& settle) {
    const QSize original = window->size();
    std::map<const QWidget*, QRect> before;
    for (const QWidget* c : window->findChildren<QWidget*>())
        if (c->isVisibleTo(window)) before[c] = c->geometry();
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    for (const QSize& size : windowSizesToTry()) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window->resize(size);
        settle();
        EXPECT_EQ(window->size(), size);
        EXPECT_TRUE(messages.messages().empty()) << messages.messages().front().prompt;
        for (const QWidget* c : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!c->isVisibleTo(window)) continue;
            EXPECT_GE(c->x(), 0) << c->metaObject()->className();
            EXPECT_GE(c->y(), 0) << c->metaObject()->className();
        }
    }

    window->resize(original);
    settle();
    for (const auto& [c, rect] : before)
        EXPECT_EQ(c->geometry(), rect)
            << c->metaObject()->className() << " " << c->objectName().toStdString();
    EXPECT_TRUE(messages.messages().empty());
}

}  // namespace varnick::test
