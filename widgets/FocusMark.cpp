// Following whether each window is in keyboard use, for the controls' focus marks.
#include "FocusMark.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "Invariant.h"

namespace {

// Watches every event of the application for the three that change a window's keyboard use.
class KeyboardUse : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:  // comes first for every key, also for one a shortcut takes
        case QEvent::KeyPress:
            Set(watched, true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::WindowActivate:
            Set(watched, false);
            break;
        default:
            break;
        }
        return false;
    }

private:
    static void Set(QObject *receiver, bool inUse) {
        if (!receiver->isWidgetType())
            return;
        QWidget *window = static_cast<QWidget *>(receiver)->window();
        if (window->testAttribute(Qt::WA_KeyboardFocusChange) == inUse)
            return;
        window->setAttribute(Qt::WA_KeyboardFocusChange, inUse);
        // The mark comes or goes on the control with the focus, which may draw it on a part of its
        // own (a scroll area on its viewport).
        if (QWidget *focus = window->focusWidget()) {
            focus->update();
            for (QWidget *part : focus->findChildren<QWidget *>())
                part->update();
        }
    }
};

}  // namespace

void FollowKeyboardUse() {
    static QPointer<KeyboardUse> follower;
    if (follower)
        return;
    base::Expect(qApp != nullptr, "the application object");
    follower = new KeyboardUse(qApp);
    qApp->installEventFilter(follower);
}

bool FocusMarkShown(const QWidget *widget) {
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}
