// Widget tests of a win's name dialog in the game, the clear button, and the results file at start-up and
// close.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <span>

#include "ResultsFile.h"
#include "SpeedButton.h"
#include "TextCodec.h"
#include "window_fixture.h"

namespace {

// Plays whole rounds through the results: a file is written or left out, the windows start and
// load it, a win brings up the name dialog, and closing saves the list again. The file's text is a
// name line followed by the result lines, in Windows-1251 with CR LF breaks, and is stored
// compressed. A handler for modal boxes must be in place before the step that opens one, because
// that step returns only after the box has gone. The results file is named relative to the current
// folder, which init makes fresh for each run.
QByteArray Compressed(const std::string &text) {
    QByteArray out;
    // The compressor takes a span of pieces, so the single piece needs a named view whose address
    // can be passed.
    const std::string_view whole = text;
    results::CompressResults(std::span(&whole, 1), [&](const char *data, std::size_t n) {
        out.append(data, static_cast<qsizetype>(n));
        // True tells the compressor that the chunk was taken and it may go on.
        return true;
    });
    return out;
}

// A failed check returns from this helper only, so the caller runs on, with the test already
// marked as failed. The file is closed on return, before the windows read it.
void WriteFile(const QString &name, const QByteArray &bytes) {
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Kept as Unicode for comparison with what is shown; it has to go through ToWindows1251 before it
// is put into a file.
const QString Header = QStringLiteral("Имя   сложность ход");

}  // namespace

class ResultsFlowTests : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(folder_.emplace().Entered()); }
    void cleanup() { folder_.reset(); }
    void confirmingAddsTheLine_data();
    void confirmingAddsTheLine();
    void closingTheDialogAddsNothing();
    void longNameFromTheFileIsKept_data();
    void longNameFromTheFileIsKept();
    void editedLongNameIsTakenAsEdited();
    void clearLeavesTheHeader();
    void damagedFileIsReportedAtStartUp();
    void failedCloseKeepsTheWindowAndTheList();
    void closeSavesAndTheNextStartShowsTheSame();

private:
    std::optional<FreshFolder> folder_;
};

void ResultsFlowTests::confirmingAddsTheLine_data() {
    QTest::addColumn<QString>("typed");  // empty: keep the offered name
    QTest::addColumn<bool>("withEnter");
    QTest::addColumn<QString>("name");
    QTest::newRow("Enter keeps the offered name") << QString() << true << "Player";
    QTest::newRow("Ok with a Cyrillic name") << "Оля" << false << "Оля";
    // Spaces count as a name: they are neither trimmed nor replaced by the offered one.
    QTest::newRow("Enter with a name of spaces") << "  " << true << "  ";
}

void ResultsFlowTests::confirmingAddsTheLine() {
    QFETCH(QString, typed);
    QFETCH(bool, withEnter);
    QFETCH(QString, name);
    Windows w;
    w.OneMoveFromTheEnd(130);
    // Read before the win, to build the result line expected afterwards.
    const int difficulty = w.Form1.Game.Difficulty;

    QString offered;
    bool selected = false;
    // Runs while the dialog is up and stores what it sees in the locals above, which are checked
    // after the winning click has returned.
    ModalAnswers answers([&](QWidget *modal) {
        QCOMPARE(modal, &w.Form2);
        offered = w.Form2.Edit1->text();
        // The whole name must be selected and the field focused, so that the first key typed
        // replaces the name instead of adding to it.
        selected = w.Form2.Edit1->selectedText() == offered && w.Form2.Edit1->hasFocus();
        if (!typed.isEmpty())
            Type(w.Form2.Edit1, typed);  // replaces the selected name
        if (withEnter)
            QTest::keyClick(w.Form2.Edit1, Qt::Key_Enter);  // the keypad's Enter
        else
            QTest::mouseClick(w.Form2.SpeedButton1, Qt::LeftButton);
    });
    w.WinningClick();

    QCOMPARE(offered, QStringLiteral("Player"));
    QVERIFY(selected);
    QVERIFY(!w.Form2.isVisible());
    // 130 moves were set beforehand and the winning click is the 131st, the last number of the
    // result line.
    QCOMPARE(w.Form1.Game.MoveCount, 131);
    const QString line = QStringLiteral("%1 %2 131").arg(name).arg(difficulty);
    QCOMPARE(w.ShownResults(), Header + "\n" + line);
    QCOMPARE(results::FromWindows1251(w.Form1.Results.LastPlayerName), name);
    // The stored list ends its last line with a break too, unlike the text shown, which only has
    // breaks between lines.
    QCOMPARE(results::FromWindows1251(w.Form1.Results.List.Text()), Header + "\r\n" + line + "\r\n");
    for (auto *tile : w.Form1.Tiles)
        QVERIFY(!tile->isEnabled());
}

void ResultsFlowTests::closingTheDialogAddsNothing() {
    Windows w;
    w.OneMoveFromTheEnd(0);
    const std::string before = w.Form1.Results.List.Text();
    ModalAnswers answers([&](QWidget *modal) {
        // Typed but never confirmed, so this name must reach neither the list nor the stored name.
        QTest::keyClicks(w.Form2.Edit1, "Someone");
        QTest::keyClick(modal, Qt::Key_Escape);  // Escape alone does not close it
        QVERIFY(modal->isVisible());
        modal->close();  // the window system's close request
    });
    w.WinningClick();
    QVERIFY(!w.Form2.isVisible());
    QCOMPARE(w.Form1.Results.List.Text(), before);
    // With no results file in the new folder the name starts as Player, and it is still that.
    QCOMPARE(w.Form1.Results.LastPlayerName, std::string("Player"));
}

void ResultsFlowTests::longNameFromTheFileIsKept_data() {
    QTest::addColumn<QByteArray>("stored");  // the name line in the file, Windows-1251
    QTest::addColumn<QString>("offered");    // what the name field shows
    const QByteArray cyrillic =
        QByteArray::fromStdString(results::ToWindows1251(QStringLiteral("Александра Петровна")));
    QTest::newRow("longer than eight") << cyrillic << QStringLiteral("Александра Петровна");
    // Longer than the field can hold: shown cut at its 32,767 characters, kept whole.
    const QByteArray huge = QByteArray("Ann-").repeated(10'000);
    QTest::newRow("longer than the field") << huge << QString::fromLatin1(huge.left(32'767));
}

void ResultsFlowTests::longNameFromTheFileIsKept() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, offered);
    // Written before the windows are built, since the file is read at start-up.
    WriteFile(QString::fromLatin1(results::ResultsFileName),
              Compressed(stored.toStdString() + "\r\n" + results::ToWindows1251(Header) + "\r\n"));
    Windows w;
    // The name is whole after loading; the cut concerns only what the field shows.
    QCOMPARE(w.Form1.Results.LastPlayerName, stored.toStdString());
    w.OneMoveFromTheEnd(5);
    QString shown;
    ModalAnswers answers([&](QWidget *) {
        shown = w.Form2.Edit1->text();
        QTest::keyClick(w.Form2.Edit1, Qt::Key_Return);
    });
    w.WinningClick();
    QCOMPARE(shown, offered);
    // Confirmed as offered, the stored name goes whole into the name line and the result line.
    QCOMPARE(w.Form1.Results.LastPlayerName, stored.toStdString());
    const std::string line = stored.toStdString() + " " + std::to_string(w.Form1.Game.Difficulty) + " 6\r\n";
    // The leading break proves that the result line starts with the full name and not with a part
    // of it.
    QVERIFY(w.Form1.Results.List.Text().ends_with("\r\n" + line));
}

// Any edit makes the field's text the name, even of a name cut at the field's length.
void ResultsFlowTests::editedLongNameIsTakenAsEdited() {
    const QByteArray huge = QByteArray("Bob-").repeated(10'000);
    WriteFile(QString::fromLatin1(results::ResultsFileName),
              Compressed(huge.toStdString() + "\r\n" + results::ToWindows1251(Header) + "\r\n"));
    Windows w;
    w.OneMoveFromTheEnd(5);
    ModalAnswers answers([&](QWidget *) {
        QTest::keyClick(w.Form2.Edit1, Qt::Key_End);
        // Takes one character off the 32,767 that fit, leaving 32,766. The name then ends in Bo,
        // and the hidden rest of the stored 40,000 is gone.
        QTest::keyClick(w.Form2.Edit1, Qt::Key_Backspace);
        QTest::keyClick(w.Form2.Edit1, Qt::Key_Return);
    });
    w.WinningClick();
    QCOMPARE(w.Form1.Results.LastPlayerName, huge.left(32'766).toStdString());
}

void ResultsFlowTests::clearLeavesTheHeader() {
    WriteFile(QString::fromLatin1(results::ResultsFileName),
              Compressed("Ann\r\nAnn 10 20\r\nBob 2 3"));  // no header, no final break
    Windows w;
    QCOMPARE(w.ShownResults(), QStringLiteral("Ann 10 20\nBob 2 3"));
    // The second press finds a list that is already clear and must not add another header.
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(w.Form1.SpeedButtonClear, Qt::LeftButton);
        QCOMPARE(w.ShownResults(), Header);
        QCOMPARE(results::FromWindows1251(w.Form1.Results.List.Text()), Header + "\r\n");
    }
    // Clearing affects the list only; the last player's name stays to be offered again.
    QCOMPARE(w.Form1.Results.LastPlayerName, std::string("Ann"));
}

void ResultsFlowTests::damagedFileIsReportedAtStartUp() {
    QByteArray bytes = Compressed("Ann\r\nAnn 10 20\r\n");
    // XOR with a nonzero value always changes the byte, whatever the checksum was, and leaves the
    // compressed text before it intact.
    bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x55);  // wrong checksum
    WriteFile(QString::fromLatin1(results::ResultsFileName), bytes);

    QString title, text;
    // Set up before the windows, unlike in the other tests, because their construction already
    // shows the error box.
    ModalAnswers answers([&](QWidget *modal) {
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
    QVERIFY(w.Form1.Results.LastPlayerName.empty());
}

void ResultsFlowTests::failedCloseKeepsTheWindowAndTheList() {
    Windows w;
    // A directory of this name makes creating the file fail, whatever rights the user running the
    // test has.
    QVERIFY(QDir().mkdir(QString::fromLatin1(results::ResultsFileName)));  // a directory in the file's place
    const std::string before = w.Form1.Results.List.Text();
    QString text;
    ModalAnswers answers([&](QWidget *modal) {
        text = static_cast<QMessageBox *>(modal)->text();
        static_cast<QMessageBox *>(modal)->accept();
    });
    QTest::mouseClick(w.Form1.SpeedButton1, Qt::LeftButton);
    QCOMPARE(text, QStringLiteral("Cannot create file Zorvandika.result."));
    QVERIFY(w.Form1.isVisible());
    // The failed save must leave no trace in the list, such as the name line that goes in front of
    // it in the file.
    QCOMPARE(w.Form1.Results.List.Text(), before);

    // Once the way is clear the next close writes one name line.
    QVERIFY(QDir().rmdir(QString::fromLatin1(results::ResultsFileName)));
    QVERIFY(w.Form1.close());
    // If the file cannot be opened, the empty text decoded instead fails the name check below.
    const results::Loaded saved = results::DecodeResults([] {
        QFile f(QString::fromLatin1(results::ResultsFileName));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }());
    QCOMPARE(saved.LastPlayerName, std::string("Player"));
    // Equal to the list from before the first attempt, so neither the failed close nor the retry
    // added a line.
    QCOMPARE(saved.List.Text(), before);
}

void ResultsFlowTests::closeSavesAndTheNextStartShowsTheSame() {
    QString shown;
    {
        Windows w;
        w.OneMoveFromTheEnd(2);
        ModalAnswers answers([&](QWidget *) {
            Type(w.Form2.Edit1, QStringLiteral("Оля"));
            QTest::keyClick(w.Form2.Edit1, Qt::Key_Return);
        });
        w.WinningClick();
        shown = w.ShownResults();
        // Checked here because a refused close would leave nothing saved for the second start.
        QVERIFY(w.Form1.close());
    }
    Windows again;
    QCOMPARE(again.ShownResults(), shown);
    // The Cyrillic name has gone through Windows-1251, compression and back without loss.
    QCOMPARE(results::FromWindows1251(again.Form1.Results.LastPlayerName), QStringLiteral("Оля"));
}

QTEST_MAIN(ResultsFlowTests)
#include "results_flow_tests.moc"
