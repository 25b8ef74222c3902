/*
 * Tests the file panels. savePathWithExtension appends an allowed extension to a save path.
 * QtFilePanels shows save and open dialogs window-modally and reports their answer through a
 * completion that fires after the begin call returns; it also lends an accessory widget and
 * remembers the last folder used. The scripted panels are checked too. runPanel drives each real
 * dialog: it starts the panel, waits for the modal QFileDialog to show, acts on it, then waits for
 * the completion.
 */
#include "app/shell/QtFilePanels.h"
#include "support/TempDir.h"
#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <optional>

#include <gtest/gtest.h>

namespace {

TEST(FilePanelsTest, SavePathsGainTheFirstAllowedExtension)
{
    // The first listed type is appended unless the file name already ends in an allowed type,
    // compared without regard to case. So "Profile.txt" gains ".quillmere", while "rules.json"
    // matches the second type and stays. A dot in a folder name does not count, and an empty type
    // list leaves the path as it is.
    const QStringList quillmere{QStringLiteral("quillmere")};
    const struct {
        QString path;
        QStringList types;
        QString expected;
    } cases[] = {
        {"/tmp/Profile", quillmere, "/tmp/Profile.quillmere"},
        {"/tmp/Profile.quillmere", quillmere, "/tmp/Profile.quillmere"},
        {"/tmp/Profile.QUILLMERE", quillmere, "/tmp/Profile.QUILLMERE"},
        {"/tmp/Profile.txt", quillmere, "/tmp/Profile.txt.quillmere"},
        {"/tmp/a.quillmere/Profile", quillmere, "/tmp/a.quillmere/Profile.quillmere"},
        {"/tmp/rules.json", {"quillmere", "json"}, "/tmp/rules.json"},
        {"/tmp/Profile", {}, "/tmp/Profile"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::savePathWithExtension(c.path, c.types), c.expected) << c.path.toStdString();
    }
}

// Starts a panel on the window and answers it once it shows.
std::optional<qm::PanelResult> runPanel(const std::function<void(qm::PanelCompletion)>& begin,
                                        const std::function<void(QFileDialog&)>& answer)
{
    // Set only by the completion, so it stays empty until the dialog has been answered.
    std::optional<qm::PanelResult> result;
    begin([&result](const qm::PanelResult& answered) { result = answered; });
    QFileDialog* dialog = nullptr;
    // The dialog appears through the event loop, so the active modal widget is polled rather than
    // read right after begin.
    EXPECT_TRUE(qmtest::waitUntil([&] {
        dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return dialog && dialog->isVisible();
    }));
    if (!dialog) {
        return std::nullopt;
    }
    // The panel returned before it was answered.
    EXPECT_FALSE(result.has_value());
    answer(*dialog);
    // The completion can come after the dialog closes, so the result is read only once it has
    // arrived.
    qmtest::waitUntil([&] { return result.has_value(); });
    return result;
}

TEST(FilePanelsTest, SavePanelAnswersOKWithTheExtensionAdded)
{
    qmtest::TempDir folder;
    QWidget window;
    window.show();
    qm::QtFilePanels panels;
    // Chosen without an extension, so the panel must add ".quillmere" itself, as the last checks
    // show.
    const QString chosen = QString::fromStdString((folder.path() / "Work").string());
    const auto result = runPanel(
        [&](qm::PanelCompletion completion) {
            panels.beginSavePanel(&window, {QStringLiteral("Profile.quillmere"), {"quillmere"}},
                                  std::move(completion));
        },
        [&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
            dialog.selectFile(chosen);
            static_cast<QDialog&>(dialog).accept();
        });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->response, qm::kModalResponseOK);
    EXPECT_EQ(result->path, chosen + QStringLiteral(".quillmere"));
    EXPECT_FALSE(result->extensionHidden);
}

TEST(FilePanelsTest, OpenPanelShowsTheAccessoryAndHandsItBack)
{
    qmtest::TempDir folder;
    const QString file = QString::fromStdString((folder.path() / "Work.quillmere").string());
    // Opening for writing creates the file empty, so the open dialog has an existing file to
    // accept.
    QFile(file).open(QIODevice::WriteOnly);
    QWidget window;
    window.show();
    // Owned by the window. During the panel it moves into the dialog, and afterwards it returns to
    // the window, as the final check shows.
    auto* accessory = new QLabel(QStringLiteral("Include subdomains"), &window);
    qm::QtFilePanels panels;
    const auto result = runPanel(
        [&](qm::PanelCompletion completion) {
            panels.beginOpenPanel(&window,
                                  {QStringLiteral("Import a file."), {"quillmere"}, accessory},
                                  std::move(completion));
        },
        [&](QFileDialog& dialog) {
            EXPECT_EQ(accessory->window(), &dialog);
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Import a file."));
            dialog.selectFile(file);
            static_cast<QDialog&>(dialog).accept();
        });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->response, qm::kModalResponseOK);
    EXPECT_EQ(result->path, file);
    EXPECT_EQ(accessory->parentWidget(), &window);
}

TEST(FilePanelsTest, PanelsOpenInTheHomeThenInTheLastFolderUsed)
{
    QWidget window;
    window.show();
    // Each call uses a fresh QtFilePanels, so a remembered folder must outlive any one object. The
    // call reads the folder the panel starts in and then cancels, which leaves the remembered
    // folder unchanged.
    const auto folderOfNextPanel = [&window](bool save) {
        qm::QtFilePanels panels;
        QString folder;
        runPanel(
            [&](qm::PanelCompletion completion) {
                if (save) {
                    panels.beginSavePanel(&window, {QStringLiteral("Rules.quillmere"), {}},
                                          std::move(completion));
                } else {
                    panels.beginOpenPanel(&window, {QStringLiteral("Import a file."), {}},
                                          std::move(completion));
                }
            },
            [&folder](QFileDialog& dialog) {
                folder = dialog.directory().absolutePath();
                dialog.reject();
            });
        return folder;
    };
    const QString home = QDir::homePath();
    // Held in an optional so the folder can be deleted partway through the test.
    std::optional<qmtest::TempDir> used(std::in_place);
    const QString usedFolder = QString::fromStdString(used->path().string());
    // Before any panel has been accepted, both kinds open in the home folder.
    for (const bool save : {true, false}) {
        EXPECT_EQ(folderOfNextPanel(save), home) << save;
    }

    qm::QtFilePanels panels;
    // Accepting a save into the temp folder records that folder, and open panels use it as well.
    runPanel(
        [&](qm::PanelCompletion completion) {
            panels.beginSavePanel(&window, {QStringLiteral("Rules.quillmere"), {}},
                                  std::move(completion));
        },
        [&](QFileDialog& dialog) {
            dialog.selectFile(usedFolder + QStringLiteral("/Rules.quillmere"));
            static_cast<QDialog&>(dialog).accept();
        });
    for (const bool save : {true, false}) {
        EXPECT_EQ(folderOfNextPanel(save), usedFolder) << save;
    }
    // A folder removed since is no place to open in.
    used.reset();
    EXPECT_EQ(folderOfNextPanel(false), home);
}

TEST(FilePanelsTest, CancelAnswersZero)
{
    QWidget window;
    window.show();
    qm::QtFilePanels panels;
    const auto result = runPanel(
        [&](qm::PanelCompletion completion) {
            panels.beginSavePanel(&window, {QStringLiteral("Rules.quillmere"), {"quillmere"}},
                                  std::move(completion));
        },
        [](QFileDialog& dialog) { dialog.reject(); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->response, qm::kModalResponseCancel);
    EXPECT_TRUE(result->path.isEmpty());
}

TEST(FilePanelsTest, ScriptedPanelsAnswerAfterTheCallReturns)
{
    qmtest::ScriptedFilePanels panels;
    // Only one answer is queued: the save gets it, and the open, with nothing left, gets cancel.
    // Each request is recorded with its kind and its options.
    panels.answer({qm::kModalResponseOK, QStringLiteral("/tmp/a.quillmere"), false});
    std::vector<qm::PanelResult> answers;
    panels.beginSavePanel(nullptr, {QStringLiteral("a.quillmere"), {"quillmere"}},
                          [&](const qm::PanelResult& result) { answers.push_back(result); });
    panels.beginOpenPanel(nullptr, {QStringLiteral("Import a file."), {"quillmere"}, nullptr},
                          [&](const qm::PanelResult& result) { answers.push_back(result); });
    // Neither completion runs inside its begin call.
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(qmtest::waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[0].response, qm::kModalResponseOK);
    EXPECT_EQ(answers[1].response, qm::kModalResponseCancel);
    ASSERT_EQ(panels.requests().size(), 2u);
    EXPECT_TRUE(panels.requests()[0].save);
    EXPECT_EQ(panels.requests()[1].open.message, QStringLiteral("Import a file."));
}

} // namespace
