// The tag of a window or control: a free text property, and the one-shot "IGNORE" marker.
//
// Code that is about to change a control itself, and does not want the control's handler to
// act on that change, puts "IGNORE" into the tag; the handler sees the marker, clears it and
// does nothing else. Qt raises no signal when a value set from code equals the current one,
// so a marker armed around such a change would stay armed and swallow the user's next real
// change: arm it with IgnoreNext, whose end clears a marker that nothing has consumed.
#pragma once

#include <QPointer>
#include <QString>

class QObject;

namespace varnick::toolkit {

inline constexpr const char* kIgnore = "IGNORE";

QString tagOf(const QObject* object);
void setTag(QObject* object, const QString& tag);

// True when the tag holds "IGNORE"; the tag is then cleared. Handlers start with
// `if (toolkit::takeIgnore(control)) return;`.
bool takeIgnore(QObject* object);

// Arms the marker for the changes made while it lives; clears it at its end when no handler
// has consumed it.
class IgnoreNext {
  public:
    explicit IgnoreNext(QObject* object);
    ~IgnoreNext();
    IgnoreNext(const IgnoreNext&) = delete;
    IgnoreNext& operator=(const IgnoreNext&) = delete;

  private:
    QPointer<QObject> object_;
};

}  // namespace varnick::toolkit
