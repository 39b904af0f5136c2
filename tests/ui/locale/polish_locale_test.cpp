// Qt's own dialogs in Polish on a machine set to C: the program's start-up, then its real file
// dialog and folder chooser, read as the user sees them.
#include "ui/polish_locale.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <map>
#include <ostream>

#include "tests/support/temp_dir.h"
#include "ui/folder_chooser.h"
#include "ui/offers_chooser.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Runs `look` on the next file dialog that opens, then cancels it unless `look` closed it.
void OnNextFileDialog(std::function<void(QFileDialog*)> look) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, look] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        look(dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    timer->start();
}

// What the dialog shows: its labels and buttons, and the cells of the detail view's row that
// names `file`.
std::map<std::string, QString> Shown(QFileDialog* dialog, const QString& file) {
    std::map<std::string, QString> shown;
    // A desktop's native dialog would follow the machine's language instead.
    shown["Qt's own"] = dialog->testOption(QFileDialog::DontUseNativeDialog) ? U("tak") : U("nie");
    if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel")))
        shown["look in"] = label->text();
    if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel")))
        shown["file name"] = label->text();
    if (auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        for (QAbstractButton* b : box->buttons())
            shown[box->buttonRole(b) == QDialogButtonBox::AcceptRole ? "accept" : "reject"] =
                b->text();
    }
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || file.isEmpty()) return shown;
    const QAbstractItemModel* model = view->model();
    auto row = [&]() -> int {
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
            if (model->index(r, 0, view->rootIndex()).data().toString() == file) return r;
        return -1;
    };
    if (!QTest::qWaitFor([&] { return row() >= 0; }, 5000)) return shown;
    const int r = row();
    shown["size"] = model->index(r, 1, view->rootIndex()).data().toString();
    shown["type"] = model->index(r, 2, view->rootIndex()).data().toString();
    shown["date"] = model->index(r, 3, view->rootIndex()).data().toString();
    return shown;
}

TEST(PolishQt, TheOffersFileDialogSpeaksPolish) {
    TempDir dir;
    const QString path = QString::fromStdString(dir.Write("oferty.xml", std::string(2048, 'x')));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 1, 1), QTime(9, 5)),
                                 QFileDevice::FileModificationTime));
    file.close();

    std::map<std::string, QString> shown;
    OnNextFileDialog([&](QFileDialog* dialog) { shown = Shown(dialog, U("oferty.xml")); });
    EXPECT_TRUE(ChooseOffersFiles(nullptr, QString::fromStdString(dir.Path().string())).isEmpty());
    const std::map<std::string, QString> polish{
        {"Qt's own", U("tak")},
        {"look in", U("Szukaj w:")},
        {"file name", U("Nazwa &pliku:")},
        {"accept", U("&Otwórz")},
        {"reject", U("Anuluj")},
        {"size", U("2,00 KiB")},
        {"type", U("Dokument XML")},
        {"date", U("1.01.2026 09:05")},
    };
    EXPECT_EQ(shown, polish);
}

TEST(PolishQt, TheFolderChooserSpeaksPolish) {
    std::map<std::string, QString> shown;
    OnNextFileDialog([&](QFileDialog* dialog) { shown = Shown(dialog, QString()); });
    EXPECT_TRUE(ChooseFolder(nullptr, U("Wybierz folder"), QString()).isEmpty());
    const std::map<std::string, QString> polish{
        {"Qt's own", U("tak")},    {"look in", U("Szukaj w:")}, {"file name", U("Katalog:")},
        {"accept", U("&Wybierz")}, {"reject", U("Anuluj")},
    };
    EXPECT_EQ(shown, polish);
}

// The offers dialog opens with the files sent last time picked: Enter takes them again. With
// no folder known it opens in the home folder, not at the root.
TEST(PolishQt, TheOffersFileDialogOffersTheLastFilesAgain) {
    TempDir dir;
    const QString a = QString::fromStdString(dir.Write("oferty.xml", "a"));
    const QString b = QString::fromStdString(dir.Write("najem kwiecień.xml", "b"));
    const QString folder = QString::fromStdString(dir.Path().string());
    for (const QStringList& last : {QStringList{a}, QStringList{a, b}}) {
        SCOPED_TRACE(last.join(U(" ")).toStdString());
        OnNextFileDialog([](QFileDialog* dialog) {
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
        });
        QStringList picked = ChooseOffersFiles(nullptr, folder, last);
        picked.sort();
        QStringList expected = last;
        expected.sort();
        EXPECT_EQ(picked, expected);
    }
    QString opened;
    OnNextFileDialog([&](QFileDialog* dialog) { opened = dialog->directory().absolutePath(); });
    ChooseOffersFiles(nullptr, QString());
    EXPECT_EQ(opened, QDir::homePath());
    OnNextFileDialog([&](QFileDialog* dialog) { opened = dialog->directory().absolutePath(); });
    ChooseFolder(nullptr, U("Wybierz folder"), QString());
    EXPECT_EQ(opened, QDir::homePath());
}

}  // namespace

int main(int argc, char** argv) {
    // A machine set to C, whatever the environment of the test run.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC", "LANGUAGE"})
        qunsetenv(name);
    qputenv("LANG", "C.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own start-up.
    UsePolishLocale();
    QApplication app(argc, argv);
    InstallPolishTranslations();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
