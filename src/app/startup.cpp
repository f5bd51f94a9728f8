#include <cstdio>

#include "app/form.h"
#include "common/date_time.h"
#include "common/file_io.h"
#include "common/ini_file.h"
#include "counting/commands.h"
#include "platform/application.h"
#include "store/settings.h"

void TForm1::FormCreate(TObject*) {
    TrayIconData.cbSize = NOTIFYICONDATA_V1_SIZE;
    TrayIconData.hIcon = "MAINICON";
    TrayIconData.hWnd = this;
    TrayIconData.uCallbackMessage = WM_TRAYICON;
    TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    Shell_NotifyIcon(NIM_ADD, TrayIconData);

    Settings = new TIniter();
    Settings->Load();
    const std::string now = NowText();
    if (Settings->GetInstallDateTime().empty()) {
        Settings->SetInstallDateTime(now);
    }
    Settings->SetLastExeDateTime(now);
    Settings->SetExeCounter(AddWrapping(Settings->GetExeCounter(), 1));
    LoadSlots();
    // What a killed commit left behind; a copy that still runs keeps its own.
    RemoveStaleTemporaries(Settings->GetIniFileName());
    // The run itself is on file from its start, not only once it ends.
    SaveChanges();
    RefreshMenus();
}

void TForm1::FormCloseQuery(TObject*, bool& canClose) {
    canClose = true;
    if (!Settings) {
        // Already shut down (a second close request while the first was ending).
        return;
    }
    Settings->SetLastExitDateTime(NowText());
    // Saved here, with anything an earlier failed save left, where a failure can still
    // be reported; it leaves Settings alive so that the next close repeats the whole
    // sequence. The destructor then finds nothing left to write.
    SaveAll();
    delete Settings;
    Settings = nullptr;
    Shell_NotifyIcon(NIM_DELETE, TrayIconData);
}

void TForm1::ExitExecute(TObject*) {
    Close();
}

void TForm1::SaveChanges() {
    try {
        SaveAll();
    } catch (const EIniFileException& e) {
        std::fprintf(stderr, "plaudex: %s\n", e.what());
        if (!m_saveErrorShown) {
            m_saveErrorShown = true;
            Application->HandleException(e);
        }
    }
}
