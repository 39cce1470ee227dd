// What the widget tests share whatever layer they test: answering the modal windows a test blocks in, and
// typing text as a keyboard does.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

// Answers every modal window that shows while this lives, once, as soon as it is up and the caller
// blocks in it: `answer` gets the window. The message boxes' texts are kept, in order.
class ModalAnswers : public QObject {
public:
    explicit ModalAnswers(std::function<void(QWidget *)> answer) : answer_(std::move(answer)) {
        qApp->installEventFilter(this);
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &ModalAnswers::AnswerTheActiveOne);
        timer_.start();
    }

    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Each showing counts, of a dialog kept for the next one too; the window system's own showing of
        // a window already up does not.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && !event->spontaneous() && widget && widget->isWindow() &&
            widget->isModal())
            shown_.append(widget);
        return false;
    }

private:
    void AnswerTheActiveOne() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !shown_.removeOne(modal))
            return;
        if (const auto *box = qobject_cast<QMessageBox *>(modal))
            texts.append(box->text());
        answer_(modal);
    }

    std::function<void(QWidget *)> answer_;
    QList<QPointer<QWidget>> shown_;
    QTimer timer_;
};

// Types text key by key, Cyrillic and symbols too (QTest::keyClicks handles only ASCII).
inline void Type(QWidget *w, const QString &text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}
