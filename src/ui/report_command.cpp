#include "app/form.h"
#include "report/report.h"

void TForm1::popReportClick(TObject*) {
    // The slots and options in memory are newer than the INI file until the next save.
    const ReportFiles files =
        buildReport(reportInputFrom(SlotTable, Settings->GetClickHistory(), m_files.logFileName));
    ShellExecuteOpen(this, files.html);
}
