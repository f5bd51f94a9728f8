#include <sys/stat.h>

#include "app/form.h"
#include "common/number_text.h"
#include "platform/application.h"

namespace {

// The year the program first appeared, for the rights notice.
constexpr const char* StartYear = "2005";

bool fileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void TForm1::popPointShowClick(TObject*) {
    Settings->SetNowPointHide(!Settings->GetNowPointHide());
    popPointShow->setChecked(Settings->GetNowPointHide());
    SaveChanges();
}

void TForm1::popClickHistoryClick(TObject*) {
    Settings->SetClickHistory(!Settings->GetClickHistory());
    popClickHistory->setChecked(Settings->GetClickHistory());
    SaveChanges();
}

void TForm1::popRefreshClick(TObject*) {
    MessageDlg("設定iniファイル \"plaudex.ini\" をリフレッシュしてよいですか？",
               TMsgDlgType::mtCustom, mbYes | mbNo, 0);
    RefreshMenus();
}

void TForm1::HelpExecute(TObject*) {
    if (fileExists(m_files.helpFileName)) {
        ShellExecuteOpen(this, m_files.helpFileName);
    } else if (m_files.installed && fileExists(m_files.installedHelpFileName)) {
        ShellExecuteOpen(this, m_files.installedHelpFileName);
    } else {
        Application->MessageBox("\"" + m_files.helpFileName + "\" is nothing.");
    }
}

void TForm1::VersionExecute(TObject*) {
    Application->MessageBox(VersionText() + "\r\n\r\n" + RightsNoticeText(StartYear));
}

std::string TForm1::VersionText() const {
    return std::string("Plaudexカウンタ") + "\r\n" + "plaudex" + ".exe" + "\r\n" + "version " +
           "1" + "." + "1" + "a";
}
