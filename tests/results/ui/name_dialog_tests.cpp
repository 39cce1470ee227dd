// Widget tests of the player-name dialog alone: the name it gives back, and what its field takes.
#include <QLineEdit>
#include <QTest>
#include <optional>
#include <string>

#include "SpeedButton.h"
#include "TextCodec.h"
#include "Unit2.h"
#include "widget_support.h"

class NameDialogTests : public QObject {
    Q_OBJECT
private slots:
    void askGivesTheConfirmedName_data();
    void askGivesTheConfirmedName();
    void nameFieldTakesOnlyWhatTheFileCanStore();
};

void NameDialogTests::askGivesTheConfirmedName_data() {
    QTest::addColumn<QByteArray>("offered");  // Windows-1251
    QTest::addColumn<QString>("typed");       // empty: the name offered left as it is
    QTest::addColumn<bool>("confirmed");      // with Ok, or else the window system's close
    QTest::addColumn<QByteArray>("name");     // Windows-1251; null: nothing
    QTest::addColumn<QByteArray>("inField");  // the name the dialog gives for its field before it closes
    const QByteArray typed = QByteArray::fromStdString(results::ToWindows1251(QStringLiteral("Оля")));
    QTest::newRow("typed") << QByteArray("Player") << "Оля" << true << typed << typed;
    // Longer than the field can hold: the field shows it cut short, and it comes back whole.
    const QByteArray huge = QByteArray("Ann-").repeated(10'000);
    QTest::newRow("offered, unchanged") << huge << QString() << true << huge << huge;
    QTest::newRow("closed") << QByteArray("Player") << "Оля" << false << QByteArray() << typed;
}

void NameDialogTests::askGivesTheConfirmedName() {
    QFETCH(QByteArray, offered);
    QFETCH(QString, typed);
    QFETCH(bool, confirmed);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, inField);
    TForm2 dialog;
    QVERIFY(!dialog.NameInField());
    std::optional<std::string> whileAsking;
    ModalAnswers answers([&](QWidget *) {
        Type(dialog.Edit1, typed);
        whileAsking = dialog.NameInField();
        if (confirmed)
            QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
        else
            dialog.close();
    });
    const std::optional<std::string> asked = dialog.Ask(24, 131, offered.toStdString());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(asked.has_value(), !name.isNull());
    QCOMPARE(QByteArray::fromStdString(asked.value_or(std::string())), name);
    QVERIFY(whileAsking);
    QCOMPARE(QByteArray::fromStdString(*whileAsking), inField);
    QVERIFY(!dialog.NameInField());  // once the dialog has answered, it gives none
}

void NameDialogTests::nameFieldTakesOnlyWhatTheFileCanStore() {
    TForm2 dialog;
    dialog.show();
    QLineEdit *edit = dialog.Edit1;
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
}

QTEST_MAIN(NameDialogTests)
#include "name_dialog_tests.moc"
