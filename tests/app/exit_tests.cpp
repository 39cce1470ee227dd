// Widget tests of the ends the game cannot refuse: the rescue file and a signal's close.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <memory>

#include "RescueFile.h"
#include "ResultsFile.h"
#include "Unit1.h"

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

// Every modal box that comes up while this lives: its text, and what is done with it.
class ModalWatch {
public:
    explicit ModalWatch(std::function<void(QMessageBox *)> answer) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box == last_)
                return;
            last_ = box;
            texts.append(box->text());
            answer(box);
        });
        timer_.start();
    }
    QStringList texts;

private:
    QTimer timer_;
    QMessageBox *last_ = nullptr;
};

}  // namespace

class ExitTests : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rescueFilesNeverMeet();
    void rescueFolderInTheWay();
    void signalCloseRescuesWithoutABox();
    void signalDuringAFailedCloseTakesOverItsBox();
    void failedCloseRescuesAtOnceAndTheNextOneEnds();

private:
    QString rescueFolder() const { return data_->path() + QStringLiteral("/zorvandika"); }
    QStringList rescueFiles() const {
        return QDir(rescueFolder())
            .entryList({QStringLiteral("Zorvandika.result.*")}, QDir::Files, QDir::Name);
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QTemporaryDir> data_;
    QString previousDir_;
};

void ExitTests::init() {
    previousDir_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    data_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid() && data_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
    qputenv("XDG_DATA_HOME", data_->path().toLocal8Bit());
}

void ExitTests::cleanup() {
    QDir::setCurrent(previousDir_);
    dir_.reset();
    data_.reset();
}

void ExitTests::rescueFilesNeverMeet() {
    results::ResultsList list;
    list.Add(results::ResultsHeader);
    list.Add("Ann 10 20");
    // A file already there by the name of this second stays as it is.
    const QString now = QStringLiteral("Zorvandika.result.") +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"));
    QVERIFY(QDir().mkpath(rescueFolder()));
    QFile taken(rescueFolder() + QLatin1Char('/') + now);
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("taken");
    taken.close();

    QStringList written;
    for (int i = 0; i < 3; ++i)
        written.append(RescueFile().Save(list, "Ann"));
    QCOMPARE(ReadAll(taken.fileName()), QByteArray("taken"));
    static const QRegularExpression name(
        QStringLiteral("^Zorvandika\\.result\\.\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d(-\\d+)?$"));
    for (const QString &path : written) {
        QCOMPARE(QFileInfo(path).absolutePath(), rescueFolder());
        QVERIFY2(name.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
        QVERIFY(path != taken.fileName());
        const results::Loaded saved = Decoded(path);
        QVERIFY(saved.error.empty());
        QCOMPARE(saved.LastPlayerName, std::string("Ann"));
        QCOMPARE(saved.list.Text(), list.Text());
    }
    written.removeDuplicates();
    QCOMPARE(written.size(), 3);
    QCOMPARE(rescueFiles().size(), 4);
}

void ExitTests::rescueFolderInTheWay() {
    QFile inTheWay(rescueFolder());
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    results::ResultsList list;
    QVERIFY_THROWS_EXCEPTION(results::ResultsError, RescueFile().Save(list, "Ann"));
}

void ExitTests::signalCloseRescuesWithoutABox() {
    TForm1 form(1);
    form.show();
    QVERIFY(QDir().mkdir(QString::fromLatin1(results::ResultsFileName)));  // a directory in the file's place
    ModalWatch watch([](QMessageBox *box) { box->accept(); });
    form.SignalClose(SIGTERM);
    QVERIFY2(watch.texts.isEmpty(), qPrintable(watch.texts.join(u'|')));
    QCOMPARE(rescueFiles().size(), 1);
    QCOMPARE(Decoded(rescueFolder() + QLatin1Char('/') + rescueFiles().front()).list.Text(),
             form.Results.list.Text());
}

void ExitTests::signalDuringAFailedCloseTakesOverItsBox() {
    TForm1 form(1);
    form.show();
    QVERIFY(QDir().mkdir(QString::fromLatin1(results::ResultsFileName)));
    // The signal comes while the exit's error box is up, as it does through the event loop. A box the
    // signal leaves up goes after a while, so that the checks below tell.
    ModalWatch watch([&form](QMessageBox *box) {
        QTimer::singleShot(2000, box, &QDialog::reject);
        form.SignalClose(SIGHUP);
    });
    QVERIFY(form.close());
    QCOMPARE(watch.texts, QStringList{QStringLiteral("Cannot create file Zorvandika.result.")});
    QCOMPARE(rescueFiles().size(), 1);
}

// The first close whose save fails shows the box, keeps the window and leaves the results in the rescue
// file at once; the next one, the list changed meanwhile, writes that file again and ends without a box.
void ExitTests::failedCloseRescuesAtOnceAndTheNextOneEnds() {
    TForm1 form(1);
    form.show();
    QVERIFY(QDir().mkdir(QString::fromLatin1(results::ResultsFileName)));
    ModalWatch watch([](QMessageBox *box) { box->accept(); });
    QVERIFY(!form.close());
    QCOMPARE(watch.texts, QStringList{QStringLiteral("Cannot create file Zorvandika.result.")});
    QVERIFY(form.isVisible());
    QCOMPARE(rescueFiles().size(), 1);
    const QString rescue = rescueFolder() + QLatin1Char('/') + rescueFiles().front();
    QCOMPARE(Decoded(rescue).list.Text(), form.Results.list.Text());

    form.Results.ConfirmName("Ann", 24, 131);
    QVERIFY(form.close());
    QCOMPARE(watch.texts.size(), 1);
    QCOMPARE(rescueFiles().size(), 1);
    const results::Loaded rescued = Decoded(rescue);
    QCOMPARE(rescued.LastPlayerName, std::string("Ann"));
    QCOMPARE(rescued.list.Text(), form.Results.list.Text());
}

QTEST_MAIN(ExitTests)
#include "exit_tests.moc"
