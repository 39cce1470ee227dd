// Widget tests of the ends the game cannot refuse: the rescue file and a signal's close.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <optional>

#include "RescueFile.h"
#include "ResultsFile.h"
#include "window_fixture.h"

namespace {

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

results::Loaded Decoded(const QString &path) {
    const QByteArray bytes = ReadAll(path);
    return results::DecodeResults(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

class ExitTests : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(folder_.emplace().Entered()); }
    void cleanup() { folder_.reset(); }
    void rescueFilesNeverMeet();
    void rescueFolderInTheWay();
    void signalCloseRescuesWithoutABox();
    void signalDuringAFailedCloseTakesOverItsBox();
    void failedCloseRescuesAtOnceAndTheNextOneEnds();
    void signalUnderTheNameDialogSavesTheWin();

private:
    QString rescueFolder() const { return folder_->GameData(); }
    QStringList rescueFiles() const {
        return QDir(rescueFolder())
            .entryList({QStringLiteral("Zorvandika.result.*")}, QDir::Files, QDir::Name);
    }

    std::optional<FreshFolder> folder_;
};

void ExitTests::rescueFilesNeverMeet() {
    results::ResultsList list;
    list.Add(results::ResultsHeader);
    list.Add("Ann 10 20");
    // Every rescue falls in one second, whose name a file holds already; that file stays as it is.
    const auto second = [] { return QDateTime(QDate(2026, 12, 15), QTime(10, 44, 24)); };
    const QString stem = QStringLiteral("Zorvandika.result.2026-12-15T10-44-24");
    QVERIFY(QDir().mkpath(rescueFolder()));
    QFile taken(rescueFolder() + QLatin1Char('/') + stem);
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("taken");
    taken.close();

    QStringList written;
    for (int i = 0; i < 3; ++i) {
        results::RescueFile rescue;
        rescue.Clock = second;
        written.append(rescue.Save(list, "Ann"));
    }
    QCOMPARE(ReadAll(taken.fileName()), QByteArray("taken"));
    for (const QString &path : written) {
        QCOMPARE(QFileInfo(path).absolutePath(), rescueFolder());
        const results::Loaded saved = Decoded(path);
        QVERIFY(saved.Error.empty());
        QCOMPARE(saved.LastPlayerName, std::string("Ann"));
        QCOMPARE(saved.List.Text(), list.Text());
    }
    QStringList names;
    for (const QString &path : written)
        names.append(QFileInfo(path).fileName());
    QCOMPARE(names, (QStringList{stem + QStringLiteral("-2"), stem + QStringLiteral("-3"),
                                 stem + QStringLiteral("-4")}));
    QCOMPARE(rescueFiles().size(), 4);
}

void ExitTests::rescueFolderInTheWay() {
    QFile inTheWay(rescueFolder());
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    results::ResultsList list;
    QVERIFY_THROWS_EXCEPTION(results::ResultsError, results::RescueFile().Save(list, "Ann"));
}

void ExitTests::signalCloseRescuesWithoutABox() {
    Windows w;
    QVERIFY(QDir().mkdir(QString::fromLatin1(results::ResultsFileName)));  // a directory in the file's place
    ModalAnswers watch([](QWidget *box) { static_cast<QMessageBox *>(box)->accept(); });
    w.Form1.SignalClose(SIGTERM);
    QVERIFY2(watch.texts.isEmpty(), qPrintable(watch.texts.join(u'|')));
    QCOMPARE(rescueFiles().size(), 1);
    QCOMPARE(Decoded(rescueFolder() + QLatin1Char('/') + rescueFiles().front()).List.Text(),
             w.Form1.Results.List.Text());
}

void ExitTests::signalDuringAFailedCloseTakesOverItsBox() {
    Windows w;
    QVERIFY(QDir().mkdir(QString::fromLatin1(results::ResultsFileName)));
    // The signal comes while the exit's error box is up, as it does through the event loop. A box the
    // signal leaves up goes after a while, so that the checks below tell.
    ModalAnswers watch([&w](QWidget *box) {
        QTimer::singleShot(2000, static_cast<QMessageBox *>(box), &QDialog::reject);
        w.Form1.SignalClose(SIGHUP);
    });
    QVERIFY(w.Form1.close());
    QCOMPARE(watch.texts, QStringList{QStringLiteral("Cannot create file Zorvandika.result.")});
    QCOMPARE(rescueFiles().size(), 1);
}

// The first close whose save fails shows the box, keeps the window and leaves the results in the rescue
// file at once; the next one, the list changed meanwhile, writes that file again and ends without a box.
void ExitTests::failedCloseRescuesAtOnceAndTheNextOneEnds() {
    Windows w;
    QVERIFY(QDir().mkdir(QString::fromLatin1(results::ResultsFileName)));
    ModalAnswers watch([](QWidget *box) { static_cast<QMessageBox *>(box)->accept(); });
    QVERIFY(!w.Form1.close());
    QCOMPARE(watch.texts, QStringList{QStringLiteral("Cannot create file Zorvandika.result.")});
    QVERIFY(w.Form1.isVisible());
    QCOMPARE(rescueFiles().size(), 1);
    const QString rescue = rescueFolder() + QLatin1Char('/') + rescueFiles().front();
    QCOMPARE(Decoded(rescue).List.Text(), w.Form1.Results.List.Text());

    w.Form1.Results.ConfirmName("Ann", 24, 131);
    QVERIFY(w.Form1.close());
    QCOMPARE(watch.texts.size(), 1);
    QCOMPARE(rescueFiles().size(), 1);
    const results::Loaded rescued = Decoded(rescue);
    QCOMPARE(rescued.LastPlayerName, std::string("Ann"));
    QCOMPARE(rescued.List.Text(), w.Form1.Results.List.Text());
}

// A signal that comes while the win's name dialog is up confirms the name in its field, as Enter does:
// the close saves the win recorded under that name.
void ExitTests::signalUnderTheNameDialogSavesTheWin() {
    Windows w;
    w.OneMoveFromTheEnd(6);
    ModalAnswers answers([&w](QWidget *) {
        QTest::keyClicks(w.Form2.Edit1, "Ann");  // replaces the name offered, which is selected
        w.Form1.SignalClose(SIGTERM);
    });
    w.WinningClick();
    QVERIFY(!w.Form2.isVisible());
    const results::Loaded saved = Decoded(QString::fromLatin1(results::ResultsFileName));
    QVERIFY(saved.Error.empty());
    QCOMPARE(saved.LastPlayerName, std::string("Ann"));
    QCOMPARE(saved.List.Text(),
             results::ResultsHeader + "\r\nAnn " + std::to_string(w.Form1.Game.Difficulty) + " 7\r\n");
    QVERIFY(rescueFiles().isEmpty());
}

QTEST_MAIN(ExitTests)
#include "exit_tests.moc"
