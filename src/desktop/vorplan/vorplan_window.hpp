// The project manager's windows: the main window with the project list and
// its actions (TfMain), the project dialog (TfProjectOptions), the text
// editor of configuration files (TfEditor), the progress window of database
// actions (TfDatabaseAction), and the file, folder, login and one-line
// dialogs the core asks for, shown with Qt's dialogs (TcQtDialogs).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "core/dialogs.hpp"
#include "desktop/vorplan/project_manager.hpp"

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace vor::plan {

//! The core's dialogs on Qt: file and folder choices, the database login and
//! the one-line question.
class TcQtDialogs : public IDialogs {
public:
    explicit TcQtDialogs(QWidget* aOwner) : fOwner(aOwner) {}
    bool PromptForSaveFileName(std::string_view aTitle, std::string_view aDefaultExt,
                               std::string_view aInitialDir, std::string_view aFilter,
                               std::string& aFileName) override;
    bool PromptForOpenFileName(std::string_view aTitle, std::string_view aDefaultExt,
                               std::string_view aInitialDir, std::string_view aFilter,
                               std::string& aFileName) override;
    bool SelectFolderDialog(std::string_view aCaption, std::string_view aRoot, std::string& aFolder,
                            int aOptions) override;
    bool LoginDialog(std::string_view aCaption, std::string& aUserName, std::string& aPassword) override;
    bool InputQuery(std::string_view aCaption, std::string_view aPrompt, std::string& aValue) override;

private:
    QWidget* fOwner;
};

//! "Desc|*.ini|All files|*.*" as Qt writes filters ("Desc (*.ini);;All files (*.*)").
QString QtFileFilter(std::string_view aFilter);

class TfProjectOptions : public QDialog {
public:
    TfProjectOptions(const TProjectOptions& aOptions, QWidget* aParent = nullptr);
    TProjectOptions Options() const;
    QLineEdit& NameEdit() const noexcept { return *fName; }
    QLineEdit& FolderEdit() const noexcept { return *fFolder; }
    QPushButton& OkButton() const noexcept { return *fOk; }

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void UpdateOk();
    void ChooseFolder();

    QLineEdit* fName;
    QLineEdit* fFolder;
    QCheckBox* fEditSettings;
    QPushButton* fOk;
};

class TfEditor : public QDialog {
public:
    //! Loads the file; OK writes the text back to it.
    TfEditor(const std::string& aFileName, QWidget* aParent = nullptr);
    QPlainTextEdit& Editor() const noexcept { return *fEditor; }

protected:
    void accept() override;

private:
    std::string fFileName;
    QPlainTextEdit* fEditor;
};

class TfDatabaseAction : public QDialog {
public:
    explicit TfDatabaseAction(QWidget* aOwner);
    //! Puts the text into the label and paints it at once.
    void SetAction(const std::string& aText);
    QLabel& Label() const noexcept { return *fLabel; }

private:
    QLabel* fLabel;
};

//! The project list: rows of 20 pixels, dragging within itself reports the
//! move instead of making it (the manager rewrites the list).
class TmProjectList : public QListWidget {
public:
    explicit TmProjectList(QWidget* aParent = nullptr);
    //! From row, before row (-1: after the last).
    std::function<void(int, int)> OnMoveProject;

protected:
    void dropEvent(QDropEvent* aEvent) override;
};

class TfMain : public QWidget, public IProjectManagerUi {
public:
    //! aVorPlanIniFile: the settings file; aProgramFolder: the manager's own
    //! folder. On an empty list the New action runs as soon as the event loop does.
    TfMain(const std::string& aVorPlanIniFile, const std::string& aProgramFolder, QWidget* aParent = nullptr);
    ~TfMain() override;

    TcProjectManager& Manager() noexcept { return *fManager; }
    TmProjectList& ProjectList() const noexcept { return *fList; }
    QLabel& ProgramsNote() const noexcept { return *fProgramsNote; }
    QMenu& AdvancedMenu() const noexcept { return *fAdvancedMenu; }
    //! The action of the given text without "&" ("Run WebVor", "Backup Database", ...).
    QAction* Action(const QString& aText) const;
    //! Fills the list from the manager and sets the action states.
    void ShowProjects();
    void UpdateActions();

    // IProjectManagerUi
    bool EditProjectOptions(TProjectOptions& aOptions) override;
    void EditFile(const std::string& aFileName) override;
    bool Ask(const std::string& aText) override;
    void ProgressBegin() override;
    void SetAction(const std::string& aText) override;
    void ProgressEnd() override;
    void ProcessMessages() override;

protected:
    void closeEvent(QCloseEvent* aEvent) override;

private:
    //! Runs an operation: the hour-glass while it runs, the list shown again
    //! afterwards, an error (a silent abort excepted) in a message box.
    void RunAction(const std::function<void()>& aAction);
    QAction* AddAction(const QString& aText, const std::function<void()>& aAction, bool aNeedsProject);
    void ShowAbout();
    //! Says under the list which programs are not built beside the manager.
    void NoteMissingPrograms();

    TcQtDialogs fDialogs;
    std::unique_ptr<TcProjectManager> fManager;
    TmProjectList* fList = nullptr;
    QLabel* fProgramsNote = nullptr;
    QMenu* fAdvancedMenu = nullptr;
    QMenu* fContextMenu = nullptr;
    std::vector<std::pair<QAction*, bool>> fActions;
    std::unique_ptr<TfDatabaseAction> fProgress;
    bool fBusy = false;
};

} // namespace vor::plan
