#include "app/GedcomImportDlg.h"
#include "app/ViewerFrm.h"
#include "common/TestFolder.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/Options.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Progress.h"
#include "ui/ReportDlg.h"
#include "editor/Photo.h"
#include "gedcom/GedcomImport.h"

#include <QPlainTextEdit>

#include <QAction>
#include <QDir>
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char *const Family = "0 HEAD\n1 CHAR UTF-8\n"
                           "0 @I1@ INDI\n1 NAME Иван /Иванов/\n1 SEX M\n1 FAMS @F1@\n"
                           "0 @I2@ INDI\n1 NAME Пётр /Иванов/\n1 BIRT\n2 DATE 44 B.C.\n1 FAMC @F1@\n"
                           "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n0 TRLR\n";

// Answers the choosers with the given paths in turn, every question with
// Yes and every choice with Choice, keeping what was asked.
struct TAnswers {
    QStringList Paths;
    bool Yes = true;
    int Choice = -1;
    QList<TDialogRequest> Asked;
    TAnswers()
    {
        SetDialogHandler([this](const TDialogRequest &request) {
            Asked << request;
            TDialogAnswer answer;
            answer.Yes = Yes;
            answer.Choice = Choice;
            if (request.Kind == TDialogKind::OpenFile || request.Kind == TDialogKind::SaveFile)
                answer.Path = Paths.isEmpty() ? QString() : Paths.takeFirst();
            return answer;
        });
    }
    ~TAnswers() { SetDialogHandler({}); }
};

void UseStorage(const TTestFolder &folder)
{
    fs::create_directories(folder.OptionsFolder());
    TTestFolder::WriteBytes(folder.OptionsFolder() + "options.ini",
                            "[Storage]\r\nPath=" + folder.Storage() + "\r\nTemplate=%SN %N\r\n");
}

}  // namespace

class TGedcomImportDlgUiTest : public QObject {
    Q_OBJECT
private slots:
    void importFromTheFileMenuOpensTheNewFamily()
    {
        TTestFolder folder;
        UseStorage(folder);
        folder.MakeCard("old");
        const std::string file = folder.Path() + "/Ивановы.ged";
        TTestFolder::WriteBytes(file, Family);
        TFrmViewer window;
        QCOMPARE(window.RowCount(), 1);

        // The folder proposed: beside the storage, named after the file.
        const std::string proposed = folder.Path() + "/Ивановы";
        QCOMPARE(ProposedImportFolder(folder.Storage(), file), proposed);
        TAnswers answers;
        answers.Paths = {QString::fromStdString(file), QString::fromStdString(proposed)};
        window.ActnFileImport->trigger();

        QCOMPARE(answers.Asked.size(), 3);
        QCOMPARE(answers.Asked[0].Kind, TDialogKind::OpenFile);
        QCOMPARE(answers.Asked[0].Filter, QStringLiteral("Файлы GEDCOM (*.ged *.GED *.gdz *.GDZ);;Все файлы (*)"));
        QCOMPARE(answers.Asked[1].StartPath, QString::fromStdString(proposed));
        // The file chooser starts in the documents folder (here none: the home
        // folder), and next time where the last file was chosen.
        QCOMPARE(answers.Asked[0].StartPath, QDir::homePath());
        QCOMPARE(answers.Asked[2].Kind, TDialogKind::Report);
        QCOMPARE(answers.Asked[2].Text, QStringLiteral("Импорт в папку «%1» завершён. Открыть новое древо?")
                                            .arg(QString::fromStdString(proposed)));
        const QString report = answers.Asked[2].Details;
        QVERIFY2(report.startsWith(QStringLiteral("Людей: 2\nСемей: 1\n")), qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("Дат, которые карточка хранит только как текст: 1")));

        // Yes: the new family is the one the window shows and the options keep.
        QCOMPARE(window.RowCount(), 2);
        QCOMPARE(Options.Path, proposed);
        QCOMPARE(LoadPerson("Иванов Пётр", proposed).Father, std::string("Иванов Иван"));
        QVERIFY(TTestFolder::ReadBytes(folder.OptionsFolder() + "options.ini").find("Path=" + proposed) !=
                std::string::npos);

        // The same folder again is refused with the reason; nothing changes.
        TAnswers again;
        again.Paths = {QString::fromStdString(file), QString::fromStdString(proposed)};
        window.ActnFileImport->trigger();
        QCOMPARE(again.Asked.size(), 3);
        QCOMPARE(again.Asked[0].StartPath, QString::fromStdString(folder.Path()));
        QCOMPARE(again.Asked[2].Kind, TDialogKind::Error);
        QCOMPARE(again.Asked[2].Text, QStringLiteral("Папка «%1» не пуста: импорт делается только в новую или пустую папку.")
                                          .arg(QString::fromStdString(proposed)));
        QCOMPARE(ListCardFolders(proposed).size(), 2u);

        // Cancelling a chooser ends the command.
        TAnswers cancel;
        window.ActnFileImport->trigger();
        QCOMPARE(cancel.Asked.size(), 1);
    }

    // An 8-bit file whose header names no code page: the user says which it is,
    // and the names are read in it; cancelling there ends the command.
    void codePageOfAnAnsiFileIsAsked()
    {
        TTestFolder folder;
        UseStorage(folder);
        const std::string file = folder.Path() + "/lodz.ged";
        TTestFolder::WriteBytes(file, "0 HEAD\n1 CHAR ANSI\n0 @I1@ INDI\n1 NAME \xA3\xF3\x64\x9F /X/\n0 TRLR\n");
        const std::string target = folder.Path() + "/lodz";
        for (const int choice : {5, 2}) {
            std::string opened;
            QList<TDialogRequest> asked;
            {
                TAnswers answers;
                answers.Paths = {QString::fromStdString(file), QString::fromStdString(target)};
                answers.Yes = false;
                answers.Choice = choice;
                QWidget owner;
                opened = ImportFromGedcom(&owner, folder.Storage(), "%SN %N");
                asked = answers.Asked;
            }
            QVERIFY(asked.size() >= 2);
            QCOMPARE(asked[1].Kind, TDialogKind::Choice);
            QCOMPARE(asked[1].Choices.first(), QStringLiteral("Windows-1251 (кириллица)"));
            QCOMPARE(asked[1].Choices.last(), QStringLiteral("Отмена"));
            if (choice == 5) {
                QCOMPARE(asked.size(), 2);  // nothing chosen, nothing made
                QVERIFY(opened.empty());
                QVERIFY(!fs::exists(target));
                continue;
            }
            // Windows-1250: "Łódź". The card holds the nearest letters, the biography the spelling.
            const std::vector<std::string> cards = ListCardFolders(target);
            QCOMPARE(cards.size(), 1u);
            QCOMPARE(LoadPerson(cards[0], target).Name, std::string("Lodz"));
            QVERIFY(TTestFolder::ReadBytes(target + "/" + cards[0] + "/biography.txt").find("Łódź") != std::string::npos);
        }
    }

    // Every finding is shown, however many, and the report can be saved as it is shown.
    void wholeReportIsShownAndCanBeSaved()
    {
        TTestFolder folder;
        std::string report = "Людей: 40\nЗамечания:\n";
        for (int i = 1; i <= 40; ++i)
            report += "  строка " + std::to_string(i) + ": Ссылка @X" + std::to_string(i) + "@ никуда не ведёт.\n";
        TDlgReport dialog(QStringLiteral("Фамильное древо"), QStringLiteral("Импорт завершён."),
                          QString::fromStdString(report));
        QVERIFY(dialog.MmReport->toPlainText().contains(QStringLiteral("строка 40: Ссылка @X40@")));
        QVERIFY(dialog.MmReport->isReadOnly());
        const std::string saved = folder.Path() + "/отчёт.txt";
        TAnswers answers;
        answers.Paths = {QString::fromStdString(saved)};
        dialog.BtnSave->click();
        std::string expected = report;
        for (std::size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 2))
            expected.replace(at, 1, "\r\n");
        QCOMPARE(TTestFolder::ReadBytes(saved), expected);
        QCOMPARE(answers.Asked.size(), 1);
        QCOMPARE(answers.Asked[0].Filter, QStringLiteral("Простой текстовый файл (*.txt)"));
    }

    // A photo an import brings gets its thumbnail as the editor would make it.
    void importedPhotoGetsItsThumbnail()
    {
        TTestFolder folder;
        QImage picture(300, 150, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(QString::fromStdString(folder.Path() + "/portrait.jpg"), "jpeg"));
        const std::string file = folder.Path() + "/family.ged";
        TTestFolder::WriteBytes(file, "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Иван /Иванов/\n"
                                      "1 OBJE\n2 FILE portrait.jpg\n3 FORM jpg\n0 TRLR\n");
        const std::string target = folder.Path() + "/family";
        gedcom::TImportOptions options;
        options.MakeThumbnail = MakeImportedThumbnail;
        gedcom::ImportGedcom(file, target, options);
        const QString card = QString::fromStdString(target + "/" + ListCardFolders(target).front());
        const QImage thumbnail = ReadThumbnail(card);
        QCOMPARE(thumbnail.size(), QSize(128, 128));
        // The photo fitted at the top, the (grey or white) backdrop below it.
        const QColor top(thumbnail.pixel(10, 10)), below(thumbnail.pixel(10, 120));
        QVERIFY2(top.blue() > 200 && top.red() < 50, qPrintable(top.name()));
        QVERIFY2(below.red() > 200, qPrintable(below.name()));
    }

    void progressCancelStopsTheWorkAndFailuresComeThrough()
    {
        QWidget owner;
        bool clicked = false;
        // Cancelled once the dialog is up (it shows only after a moment).
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&]() {
            auto *dialog = owner.findChild<QProgressDialog *>(QStringLiteral("DlgProgress"));
            auto *button = dialog && dialog->isVisible() ? dialog->findChild<QPushButton *>() : nullptr;
            if (button && button->text() == QStringLiteral("Отмена")) {
                watch.stop();
                button->click();
                // The window stays while the work undoes itself, and says so.
                clicked = dialog->isVisible() && dialog->labelText().startsWith(QStringLiteral("Отмена: убирается"));
            }
        });
        watch.start(10);
        std::size_t steps = 0;
        RunWithProgress(&owner, QStringLiteral("Работа"), [&](const TProgressReport &report) {
            // Goes on until told to stop (or far longer than the click takes).
            for (steps = 0; steps < 100'000 && report(steps, 100'000); ++steps)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        QVERIFY(clicked);
        QVERIFY(steps < 100'000);

        QVERIFY_THROWS_EXCEPTION(std::runtime_error, RunWithProgress(&owner, QStringLiteral("Работа"), [](const TProgressReport &) {
            throw std::runtime_error("failed");
        }));
    }

    // While the work runs the window under it takes no input (the work may be
    // reading what it shows); a question the work asks half-way is asked on
    // the window's thread and answered as usual.
    void workAsksOnTheWindowThreadAndTheWindowWaits()
    {
        QWidget owner;
        auto *button = new QPushButton(QStringLiteral("Кнопка"), &owner);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        int ownerClicks = 0, questionClicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&]() { ++ownerClicks; });
        const QThread *askedOn = nullptr;
        RunWithProgress(&owner, QStringLiteral("Работа"), [&](const TProgressReport &) {
            OnWindowThread([&]() {
                askedOn = QThread::currentThread();
                QTest::mouseClick(button, Qt::LeftButton);
                QWidget question;
                auto *answer = new QPushButton(QStringLiteral("Да"), &question);
                QObject::connect(answer, &QPushButton::clicked, [&]() { ++questionClicks; });
                question.show();
                QVERIFY(QTest::qWaitForWindowExposed(&question));
                QTest::mouseClick(answer, Qt::LeftButton);
            });
        });
        QCOMPARE(askedOn, QCoreApplication::instance()->thread());
        QCOMPARE(ownerClicks, 0);
        QCOMPARE(questionClicks, 1);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(ownerClicks, 1);

        QVERIFY_THROWS_EXCEPTION(std::runtime_error, RunWithProgress(&owner, QStringLiteral("Работа"), [](const TProgressReport &) {
            OnWindowThread([]() { throw std::runtime_error("failed"); });
        }));
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TGedcomImportDlgUiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "GedcomImportDlgUiTest.moc"
