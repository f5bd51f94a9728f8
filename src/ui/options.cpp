#include "app/form.h"
#include "common/file_io.h"
#include "common/language.h"
#include "common/number_text.h"
#include "platform/application.h"
#include "platform/autostart.h"
#include "ui/version_text.h"

namespace {

// The year the program first appeared, for the rights notice.
constexpr const char* StartYear = "2005";

}  // namespace

void TForm1::onShowCountStatusChosen(TObject*) {
    SaveChanges([] { Settings->SetNowPointHide(!Settings->GetNowPointHide()); });
    showCountStatusItem->setChecked(Settings->GetNowPointHide());
}

void TForm1::onClickHistoryChosen(TObject*) {
    SaveChanges([] { Settings->SetClickHistory(!Settings->GetClickHistory()); });
    clickHistoryItem->setChecked(Settings->GetClickHistory());
}

void TForm1::onAutostartChosen(TObject*) {
    // A failure throws before the check mark moves, so the box that reports it is all
    // that changes.
    if (AutostartEnabled(ApplicationId)) {
        DisableAutostart(ApplicationId);
    } else {
        EnableAutostart({ApplicationId, "Plaudex", ApplicationId, AutostartProgram(m_files)});
    }
    autostartItem->setChecked(AutostartEnabled(ApplicationId));
}

void TForm1::onRefreshChosen(TObject*) {
    MessageDlg(Tr("設定iniファイル \"plaudex.ini\" をリフレッシュしてよいですか？"),
               TMsgDlgType::mtCustom, mbYes | mbNo, 0);
    RefreshMenus();
}

void TForm1::onHelpChosen(TObject*) {
    // Beside the executable first, so a copy with its own help keeps it; then the data
    // folder of an install tree, in both modes.
    if (IsRegularFile(m_files.helpFileName)) {
        ShellExecuteOpen(this, m_files.helpFileName);
    } else if (IsRegularFile(m_files.installedHelpFileName)) {
        ShellExecuteOpen(this, m_files.installedHelpFileName);
    } else {
        Application->MessageBox(TrFormat("\"%s\" is nothing.", {m_files.helpFileName}));
    }
}

void TForm1::onVersionChosen(TObject*) {
    Application->MessageBox(VersionText() + "\r\n\r\n" + RightsNoticeText(StartYear));
}

std::string TForm1::VersionText() const {
    return std::string(Tr(ApplicationTitle)) + "\r\n" + "plaudex" + ".exe" + "\r\n" + "version " +
           VersionNumberText();
}

std::string VersionNumberText() {
    return std::string("1") + "." + "1" + "a";
}
