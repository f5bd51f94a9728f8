#include <cstdio>
#include <stdexcept>

#include "app/form.h"
#include "common/date_time.h"
#include "common/file_io.h"
#include "common/ini_file.h"
#include "counting/commands.h"
#include "platform/application.h"
#include "store/ini_store.h"
#include "store/settings.h"

void TForm1::FormCreate(TObject*) {
    TrayIconData.cbSize = NOTIFYICONDATA_V1_SIZE;
    TrayIconData.hIcon = "MAINICON";
    TrayIconData.hWnd = this;
    TrayIconData.uCallbackMessage = WM_TRAYICON;
    TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    Shell_NotifyIcon(NIM_ADD, TrayIconData);

    Settings = new TIniter();
    LoadAll();
    // What a killed commit left behind; a copy that still runs keeps its own.
    RemoveStaleTemporaries(Settings->GetIniFileName());
    m_iniExistedAtStart = IniFileFoundAtStart();
    if (!m_iniExistedAtStart && LogShowsUse(m_files)) {
        // A sync tool or a slip of the hand took the file: starting afresh over it
        // would bury the user's actions, so say so and wait for the file or an action.
        m_holdWrites = true;
        const std::string text = MissingIniText(m_files);
        std::fprintf(stderr, "plaudex: %s\n", text.c_str());
        Application->MessageBox(text);
    } else {
        // The run itself is on file from its start, not only once it ends.
        m_startingUp = true;
        SaveChanges([] {
            const std::string now = NowText();
            if (Settings->GetInstallDateTime().empty()) {
                Settings->SetInstallDateTime(now);
            }
            Settings->SetLastExeDateTime(now);
            Settings->SetExeCounter(AddWrapping(Settings->GetExeCounter(), 1));
        });
        m_startingUp = false;
    }
    RefreshMenus();
}

void TForm1::FormCloseQuery(TObject*, bool& canClose) {
    canClose = true;
    if (!Settings) {
        // Already shut down (a second close request while the first was ending).
        return;
    }
    if (m_savingStopped) {
        // Nothing could ever be saved this run, and the user was told so; the program
        // must still end when asked, without one more try from the destructor.
        Settings->MarkSaved();
        delete Settings;
        Settings = nullptr;
        Shell_NotifyIcon(NIM_DELETE, TrayIconData);
        return;
    }
    // Saved here, with anything an earlier failed save left, where a failure can still
    // be reported; it leaves Settings alive so that the next close repeats the whole
    // sequence. The destructor then finds nothing left to write.
    if (!m_holdWrites) {
        SaveAll([] { Settings->SetLastExitDateTime(NowText()); });
    }
    delete Settings;
    Settings = nullptr;
    Shell_NotifyIcon(NIM_DELETE, TrayIconData);
}

void TForm1::CheckIniFile() {
    if (Settings) {
        SyncWithFile();
    }
}

void TForm1::onExitChosen(TObject*) {
    Close();
}

void TForm1::SaveChanges(const std::function<void()>& action) {
    m_holdWrites = false;
    if (m_savingStopped) {
        // Memory still takes the action; only the file is out of reach.
        if (action) {
            action();
        }
        return;
    }
    try {
        SaveAll(action);
    } catch (const std::exception& e) {
        // Whatever a save raises is reported here; none may end the command's caller
        // with a box of its own at every action.
        saveFailed(e);
        return;
    }
    // A later failure is a new one, and the user must hear of it again.
    m_saveErrorShown = false;
    Application->noteSaveSucceeded();
}

void TForm1::saveFailed(const std::exception& e) {
    std::string text = e.what();
    if (dynamic_cast<const EEncodingError*>(&e) != nullptr) {
        // The settings section is named after the executable; a name that the INI file
        // cannot hold stays so for the whole run, so one report is all that helps.
        text = EIniFileException(Settings->GetIniFileName(), e.what()).what();
        m_savingStopped = true;
    } else if (m_startingUp && !m_iniExistedAtStart && !IniFileExists(m_files)) {
        // The very first file cannot be made here (a CD, an AppDir, a read-only stick):
        // no later action will fare better.
        text = UnsavableFolderText(m_files, e.what());
        m_savingStopped = true;
    }
    std::fprintf(stderr, "plaudex: %s\n", text.c_str());
    if (!m_saveErrorShown) {
        m_saveErrorShown = true;
        Application->HandleException(std::runtime_error(text));
    }
}
