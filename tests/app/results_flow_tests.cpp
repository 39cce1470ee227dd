// Widget tests of a win's name dialog, the clear button, and the results file at start-up and close.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ResultsFile.h"
#include "ResultsView.h"
#include "SpeedButton.h"
#include "TextCodec.h"
#include "GameWindows.h"

namespace {

// Types text key by key, Cyrillic and symbols too (QTest::keyClicks handles only ASCII).
void Type(QWidget *w, const QString &text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

QByteArray Compressed(const std::string &text) {
    QByteArray out;
    results::CompressResults(text, [&](const char *data, std::size_t n) {
        out.append(data, static_cast<qsizetype>(n));
        return true;
    });
    return out;
}

void WriteFile(const QString &name, const QByteArray &bytes) {
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

const QString Header = QStringLiteral("Имя   сложность ход");

}  // namespace

class ResultsFlowTests : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void confirmingAddsTheLine_data();
    void confirmingAddsTheLine();
    void closingTheDialogAddsNothing();
    void nameFieldTakesOnlyWhatTheFileCanStore();
    void longNameFromTheFileIsKept_data();
    void longNameFromTheFileIsKept();
    void editedLongNameIsTakenAsEdited();
    void clearLeavesTheHeader();
    void damagedFileIsReportedAtStartUp();
    void failedCloseKeepsTheWindowAndTheList();
    void closeSavesAndTheNextStartShowsTheSame();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString previousDir_;
};

void ResultsFlowTests::init() {
    previousDir_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
}

void ResultsFlowTests::cleanup() {
    QDir::setCurrent(previousDir_);
    dir_.reset();
}

void ResultsFlowTests::confirmingAddsTheLine_data() {
    QTest::addColumn<QString>("typed");  // empty: keep the offered name
    QTest::addColumn<bool>("withEnter");
    QTest::addColumn<QString>("name");
    QTest::newRow("Enter keeps the offered name") << QString() << true << "Player";
    QTest::newRow("Ok with a Cyrillic name") << "Оля" << false << "Оля";
    QTest::newRow("Enter with a name of spaces") << "  " << true << "  ";
}

void ResultsFlowTests::confirmingAddsTheLine() {
    QFETCH(QString, typed);
    QFETCH(bool, withEnter);
    QFETCH(QString, name);
    Windows w;
    w.OneMoveFromTheEnd(130);
    const int difficulty = w.form1.Game.Difficulty;

    QString offered;
    bool selected = false;
    AnswerNextModal([&](QWidget *modal) {
        QCOMPARE(modal, &w.form2);
        offered = w.form2.Edit1->text();
        selected = w.form2.Edit1->selectedText() == offered && w.form2.Edit1->hasFocus();
        if (!typed.isEmpty())
            Type(w.form2.Edit1, typed);  // replaces the selected name
        if (withEnter)
            QTest::keyClick(w.form2.Edit1, Qt::Key_Enter);  // the keypad's Enter
        else
            QTest::mouseClick(w.form2.SpeedButton1, Qt::LeftButton);
    });
    w.WinningClick();

    QCOMPARE(offered, QStringLiteral("Player"));
    QVERIFY(selected);
    QVERIFY(!w.form2.isVisible());
    QCOMPARE(w.form1.Game.MoveCount, 131);
    const QString line = QStringLiteral("%1 %2 131").arg(name).arg(difficulty);
    QCOMPARE(w.ShownResults(), Header + "\n" + line);
    QCOMPARE(FromWindows1251(w.form1.Results.LastPlayerName), name);
    QCOMPARE(FromWindows1251(w.form1.Results.list.Text()), Header + "\r\n" + line + "\r\n");
    for (auto *tile : w.form1.Tiles)
        QVERIFY(!tile->isEnabled());
}

void ResultsFlowTests::closingTheDialogAddsNothing() {
    Windows w;
    w.OneMoveFromTheEnd(0);
    const std::string before = w.form1.Results.list.Text();
    AnswerNextModal([&](QWidget *modal) {
        QTest::keyClicks(w.form2.Edit1, "Someone");
        QTest::keyClick(modal, Qt::Key_Escape);  // Escape alone does not close it
        QVERIFY(modal->isVisible());
        modal->close();  // the window system's close request
    });
    w.WinningClick();
    QVERIFY(!w.form2.isVisible());
    QCOMPARE(w.form1.Results.list.Text(), before);
    QCOMPARE(w.form1.Results.LastPlayerName, std::string("Player"));
}

void ResultsFlowTests::nameFieldTakesOnlyWhatTheFileCanStore() {
    Windows w;
    w.form2.show();
    QLineEdit *edit = w.form2.Edit1;
    struct Case {
        QString typed, expected;
    };
    const Case cases[] = {
        {"abcdefghijk", "abcdefgh"},  // at most eight characters
        {"Ёжик №1 «a»", "Ёжик №1 "},  // Cyrillic and the code page's symbols, still eight
        {"aäb€", "ab€"},              // ä has no Windows-1251 byte
        {"x😀y", "xy"},
    };
    for (const auto &c : cases) {
        edit->clear();
        Type(edit, c.typed);
        QCOMPARE(edit->text(), c.expected);
    }
    // Pasting goes through the same check: a line break would split the name's line in the file.
    edit->clear();
    QTest::keyClicks(edit, "ab");
    edit->insert(QStringLiteral("c\nd"));
    edit->insert(QStringLiteral("ö"));
    QCOMPARE(edit->text(), QStringLiteral("ab"));
    w.form2.close();
}

void ResultsFlowTests::longNameFromTheFileIsKept_data() {
    QTest::addColumn<QByteArray>("stored");  // the name line in the file, Windows-1251
    QTest::addColumn<QString>("offered");    // what the name field shows
    const QByteArray cyrillic =
        QByteArray::fromStdString(ToWindows1251(QStringLiteral("Александра Петровна")));
    QTest::newRow("longer than eight") << cyrillic << QStringLiteral("Александра Петровна");
    // Longer than the field can hold: shown cut at its 32,767 characters, kept whole.
    const QByteArray huge = QByteArray("Ann-").repeated(10'000);
    QTest::newRow("longer than the field") << huge << QString::fromLatin1(huge.left(32'767));
}

void ResultsFlowTests::longNameFromTheFileIsKept() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, offered);
    WriteFile(QString::fromLatin1(results::ResultsFileName),
              Compressed(stored.toStdString() + "\r\n" + ToWindows1251(Header) + "\r\n"));
    Windows w;
    QCOMPARE(w.form1.Results.LastPlayerName, stored.toStdString());
    w.OneMoveFromTheEnd(5);
    QString shown;
    AnswerNextModal([&](QWidget *) {
        shown = w.form2.Edit1->text();
        QTest::keyClick(w.form2.Edit1, Qt::Key_Return);
    });
    w.WinningClick();
    QCOMPARE(shown, offered);
    // Confirmed as offered, the stored name goes whole into the name line and the result line.
    QCOMPARE(w.form1.Results.LastPlayerName, stored.toStdString());
    const std::string line = stored.toStdString() + " " + std::to_string(w.form1.Game.Difficulty) + " 6\r\n";
    QVERIFY(w.form1.Results.list.Text().ends_with("\r\n" + line));
}

// Any edit makes the field's text the name, even of a name cut at the field's length.
void ResultsFlowTests::editedLongNameIsTakenAsEdited() {
    const QByteArray huge = QByteArray("Bob-").repeated(10'000);
    WriteFile(QString::fromLatin1(results::ResultsFileName),
              Compressed(huge.toStdString() + "\r\n" + ToWindows1251(Header) + "\r\n"));
    Windows w;
    w.OneMoveFromTheEnd(5);
    AnswerNextModal([&](QWidget *) {
        QTest::keyClick(w.form2.Edit1, Qt::Key_End);
        QTest::keyClick(w.form2.Edit1, Qt::Key_Backspace);
        QTest::keyClick(w.form2.Edit1, Qt::Key_Return);
    });
    w.WinningClick();
    QCOMPARE(w.form1.Results.LastPlayerName, huge.left(32'766).toStdString());
}

void ResultsFlowTests::clearLeavesTheHeader() {
    WriteFile(QString::fromLatin1(results::ResultsFileName),
              Compressed("Ann\r\nAnn 10 20\r\nBob 2 3"));  // no header, no final break
    Windows w;
    QCOMPARE(w.ShownResults(), QStringLiteral("Ann 10 20\nBob 2 3"));
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(w.form1.SpeedButtonClear, Qt::LeftButton);
        QCOMPARE(w.ShownResults(), Header);
        QCOMPARE(FromWindows1251(w.form1.Results.list.Text()), Header + "\r\n");
    }
    QCOMPARE(w.form1.Results.LastPlayerName, std::string("Ann"));
}

void ResultsFlowTests::damagedFileIsReportedAtStartUp() {
    QByteArray bytes = Compressed("Ann\r\nAnn 10 20\r\n");
    bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x55);  // wrong checksum
    WriteFile(QString::fromLatin1(results::ResultsFileName), bytes);

    QString title, text;
    AnswerNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        QCOMPARE(box->icon(), QMessageBox::Critical);
        box->accept();
    });
    Windows w;
    QCOMPARE(title, QStringLiteral("Zorvandika"));
    QCOMPARE(text, QStringLiteral("error."));
    // Everything decompressed is kept, the name line included, and the name is empty.
    QCOMPARE(w.ShownResults(), QStringLiteral("Ann\nAnn 10 20"));
    QVERIFY(w.form1.Results.LastPlayerName.empty());
}

void ResultsFlowTests::failedCloseKeepsTheWindowAndTheList() {
    Windows w;
    QVERIFY(QDir().mkdir(QString::fromLatin1(results::ResultsFileName)));  // a directory in the file's place
    const std::string before = w.form1.Results.list.Text();
    QString text;
    AnswerNextModal([&](QWidget *modal) {
        text = static_cast<QMessageBox *>(modal)->text();
        static_cast<QMessageBox *>(modal)->accept();
    });
    QTest::mouseClick(w.form1.SpeedButton1, Qt::LeftButton);
    QCOMPARE(text, QStringLiteral("Cannot create file Zorvandika.result."));
    QVERIFY(w.form1.isVisible());
    QCOMPARE(w.form1.Results.list.Text(), before);

    // Once the way is clear the next close writes one name line.
    QVERIFY(QDir().rmdir(QString::fromLatin1(results::ResultsFileName)));
    QVERIFY(w.form1.close());
    const results::Loaded saved = results::DecodeResults([] {
        QFile f(QString::fromLatin1(results::ResultsFileName));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }());
    QCOMPARE(saved.LastPlayerName, std::string("Player"));
    QCOMPARE(saved.list.Text(), before);
}

void ResultsFlowTests::closeSavesAndTheNextStartShowsTheSame() {
    QString shown;
    {
        Windows w;
        w.OneMoveFromTheEnd(2);
        AnswerNextModal([&](QWidget *) {
            Type(w.form2.Edit1, QStringLiteral("Оля"));
            QTest::keyClick(w.form2.Edit1, Qt::Key_Return);
        });
        w.WinningClick();
        shown = w.ShownResults();
        QVERIFY(w.form1.close());
    }
    Windows again;
    QCOMPARE(again.ShownResults(), shown);
    QCOMPARE(FromWindows1251(again.form1.Results.LastPlayerName), QStringLiteral("Оля"));
}

QTEST_MAIN(ResultsFlowTests)
#include "results_flow_tests.moc"
