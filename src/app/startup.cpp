#include "app/form.h"
#include "common/date_time.h"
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
    Settings->SetExeCounter(Settings->GetExeCounter() + 1);
    LoadSlots();
    RefreshMenus();
}

void TForm1::FormCloseQuery(TObject*, bool& canClose) {
    canClose = true;
    if (!Settings) {
        // Already shut down (a second close request while the first was ending).
        return;
    }
    SaveSlots();
    Settings->SetLastExitDateTime(NowText());
    // Saved here, where a failure can still be reported; it leaves Settings alive so
    // that the next close repeats the whole sequence. The destructor then finds
    // nothing left to write.
    Settings->Save();
    delete Settings;
    Settings = nullptr;
    Shell_NotifyIcon(NIM_DELETE, TrayIconData);
}

void TForm1::ExitExecute(TObject*) {
    Close();
}
