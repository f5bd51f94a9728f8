#include "behaviour/program_fixture.h"

#include <filesystem>
#include <map>
#include <sstream>
#include <stdlib.h>

#include "app/command_line.h"
#include "app/form.h"
#include "common/exe_path.h"
#include "common/file_io.h"
#include "store/settings.h"
#include "store/slots.h"

namespace {

// The XDG folders matter only where the program uses them; Windows keeps everything
// beside the exe.
void setFolder(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
#endif
}

// The scenarios' names of menus, menu items and controls, and the program's own where they
// still differ.
const std::map<std::string, std::string>& programNames() {
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> m = {
            {"countMenu", "PopupMenu1"},
            {"manageMenu", "PopupMenu2"},
            {"countItemsSeparator", "N7"},
            {"openManageMenuItem", "RightPopUpMenuOpen1"},
            {"countExitSeparator", "N3"},
            {"countExitItem", "X1"},
            {"undoMenu", "popUndo"},
            {"pauseMenu", "N4"},
            {"sortSeparator", "N16"},
            {"sortMenu", "N6"},
            {"sortByClicksLeftItem", "popSortNear"},
            {"sortByProgressItem", "N8"},
            {"sortByFrequencyItem", "popSortClick"},
            {"sortByRegistrationItem", "popSortResist"},
            {"registerMenu", "N5"},
            {"optionsSeparator", "N15"},
            {"optionsMenu", "N17"},
            {"showCountStatusItem", "popPointShow"},
            {"clickHistoryItem", "popClickHistory"},
            {"autostartItem", "popAutostart"},
            {"refreshSeparator", "N9"},
            {"refreshItem", "popRefresh"},
            {"reportSeparator", "N2"},
            {"reportItem", "popReport"},
            {"helpItem", "Help1"},
            {"versionItem", "Version1"},
            {"openCountMenuSeparator", "N1"},
            {"openCountMenuItem", "LeftPopUpMenuOpen1"},
            {"manageExitSeparator", "N11"},
            {"manageExitItem", "Exit1"},
            // The registration form.
            {"actionGroup", "GroupBox5"},
            {"actionLabel", "Edit1"},
            {"nameEdit", "edtPlaudex"},
            {"pointsPerCountEdit", "edtPoint"},
            {"pointsPerCountSpin", "udnPoint"},
            {"messageLabel", "Edit2"},
            {"goalMessageEdit", "edtGoalMessage"},
            {"goalEdit", "edtGoal"},
            {"goalSpin", "udnGoal"},
            {"cycleGroup", "GroupBox1"},
            {"noCycleRadio", "rbnCycleNone"},
            {"hourlyRadio", "rbnHourly"},
            {"dailyRadio", "rbnDaily"},
            {"weeklyRadio", "rbnWeekly"},
            {"versionMemo", "Memo1"},
            {"countStatusGroup", "GroupBox4"},
            {"lastCountEdit", "edtLastPointUpDateTime"},
            {"pointsNowEdit", "edtNowPoint"},
            {"cycleTypeGroup", "GroupBox3"},
            {"calendarRadio", "rbnCycleType"},
            {"elapsedRadio", "rbnPassageType"},
            {"goalRuleGroup", "GroupBox2"},
            {"atLeastRadio", "rbnEqualOver"},
            {"overRadio", "rbnOver"},
            {"buttonPanel", "Panel1"},
            {"okButton", "btnOK"},
            {"deleteButton", "btnDel"},
            {"resetButton", "btnReset"},
            {"cancelButton", "btnCancel"},
        };
        const std::pair<const char*, const char*> families[] = {
            {"countItem", "popPlaudex0"},
            {"undoItem", "popUndo0"},
            {"pauseItem", "popEnabled0"},
            {"registerItem", "popResist0"},
        };
        for (const auto& [ours, theirs] : families) {
            for (int n = 0; n < SlotCount; ++n) {
                m[ours + std::to_string(n)] = theirs + std::to_string(n);
            }
        }
        return m;
    }();
    return names;
}

std::string programName(const std::string& name) {
    const auto it = programNames().find(name);
    return it == programNames().end() ? name : it->second;
}

std::string scenarioName(const std::string& name) {
    static const std::map<std::string, std::string> back = [] {
        std::map<std::string, std::string> m;
        for (const auto& [ours, theirs] : programNames()) {
            m[theirs] = ours;
        }
        return m;
    }();
    const auto it = back.find(name);
    return it == back.end() ? name : it->second;
}

ProgramTest::MenuView viewOf(const HeadlessBackend::ShownMenu& shown) {
    ProgramTest::MenuView view{scenarioName(shown.menu), shown.at, {}};
    for (const auto& item : shown.items) {
        view.items.push_back({scenarioName(item.name), item.caption, item.depth, item.visible,
                              item.enabled, item.checked});
    }
    return view;
}

TMenuItem* findItem(TForm1& program, const std::string& name) {
    const std::string theirs = programName(name);
    for (TPopupMenu* menu : {&program.PopupMenu1, &program.PopupMenu2}) {
        if (TMenuItem* item = menu->items().find(theirs)) {
            return item;
        }
    }
    ADD_FAILURE() << "no menu item " << name;
    return nullptr;
}

}  // namespace

const ProgramTest::MenuItemView* ProgramTest::MenuView::find(const std::string& name) const {
    for (const auto& item : items) {
        if (item.name == name) {
            return &item;
        }
    }
    return nullptr;
}

ProgramTest::ProgramTest() {
    SetLanguage(Language::Japanese);
    SetExecutablePathForTesting(m_dir.file("plaudex"));
    // The user's folders of the test's own, so that nothing reads or writes the real ones.
    setFolder("XDG_CONFIG_HOME", m_dir.file("config"));
    setFolder("XDG_STATE_HOME", m_dir.file("state"));
    installClock(&clock);
    newProcess();
}

ProgramTest::~ProgramTest() {
    dropProgram();
    m_app.reset();
    g_iniCommitHookForTesting = nullptr;
    installClock(nullptr);
    SetExecutablePathForTesting("");
    setFolder("XDG_CONFIG_HOME", "");
    setFolder("XDG_STATE_HOME", "");
    SetLanguage(Language::Japanese);
    EXPECT_TRUE(backend.problems.empty()) << backend.problems.front();
}

void ProgramTest::dropProgram() {
    form = {};
    m_program.reset();
    Form1 = nullptr;
    delete Settings;
    Settings = nullptr;
    SlotTable = {};
}

void ProgramTest::speak(Language language) {
    // Chosen before anything is made, as main() does.
    SetLanguage(language);
    m_app->setTitle(Tr(ApplicationTitle));
}

void ProgramTest::start() {
    SlotTable = {};
    m_program = std::make_unique<TForm1>();
    Form1 = m_program.get();
    const TForm1& f = *m_program;
    form.actionLabel = f.Edit1;
    form.nameEdit = f.edtPlaudex;
    form.pointsPerCountEdit = f.edtPoint;
    form.pointsPerCountSpin = f.udnPoint;
    form.messageLabel = f.Edit2;
    form.goalMessageEdit = f.edtGoalMessage;
    form.goalEdit = f.edtGoal;
    form.goalSpin = f.udnGoal;
    form.cycleGroup = f.GroupBox1;
    form.noCycleRadio = f.rbnCycleNone;
    form.hourlyRadio = f.rbnHourly;
    form.dailyRadio = f.rbnDaily;
    form.weeklyRadio = f.rbnWeekly;
    form.versionMemo = f.Memo1;
    form.countStatusGroup = f.GroupBox4;
    form.lastCountEdit = f.edtLastPointUpDateTime;
    form.pointsNowEdit = f.edtNowPoint;
    form.cycleTypeGroup = f.GroupBox3;
    form.calendarRadio = f.rbnCycleType;
    form.elapsedRadio = f.rbnPassageType;
    form.goalRuleGroup = f.GroupBox2;
    form.atLeastRadio = f.rbnEqualOver;
    form.overRadio = f.rbnOver;
    form.okButton = f.btnOK;
    form.deleteButton = f.btnDel;
    form.resetButton = f.btnReset;
    form.cancelButton = f.btnCancel;
}

bool ProgramTest::exitProgram() {
    backend.quitRequested = false;
    choose(WM_RBUTTONDOWN, {"manageExitItem"});
    return backend.quitRequested;
}

void ProgramTest::restart() {
    if (Settings) {
        ASSERT_TRUE(exitProgram());
    }
    newProcess();
    start();
}

void ProgramTest::kill() {
    // Whatever the objects' destructors might still write is taken back: a killed
    // process runs none of them.
    const bool existed = fileExists(iniPath());
    const std::string onDisk = existed ? ini() : std::string();
    dropProgram();
    if (existed) {
        writeBytes(iniPath(), onDisk);
    } else {
        std::filesystem::remove(iniPath());
    }
    newProcess();
}

void ProgramTest::crashAndRestart() {
    kill();
    start();
}

void ProgramTest::newProcess() {
    dropProgram();
    // A new process starts with a fresh application object.
    m_app.reset();
    m_app = std::make_unique<TApplication>(backend);
    m_app->setTitle(Tr(ApplicationTitle));
}

void ProgramTest::systemClose() {
    m_app->RequestClose(TApplication::CloseSource::System);
}

bool ProgramTest::closeQuery() {
    bool canClose = false;
    m_program->FormCloseQuery(m_program.get(), canClose);
    return canClose;
}

bool ProgramTest::running() const {
    return Settings != nullptr;
}

int ProgramTest::exitCode() const {
    return m_app->exitCode();
}

void ProgramTest::placeExecutable(const std::string& path) {
    SetExecutablePathForTesting(path);
}

void ProgramTest::choose(std::intptr_t button, std::initializer_list<std::string> items) {
    for (const auto& item : items) {
        backend.menuChoices.push_back(programName(item));
    }
    backend.pressTray(button);
}

void ProgramTest::count(int slot) {
    choose(WM_LBUTTONDOWN, {"countItem" + std::to_string(slot)});
}

void ProgramTest::openForm(int slot) {
    choose(WM_RBUTTONDOWN, {"registerItem" + std::to_string(slot)});
}

void ProgramTest::hostChooses(const std::string& item) {
    TMessage message;
    message.Msg = WM_TRAYMENUCHOICE;
    message.LParam = reinterpret_cast<std::intptr_t>(findItem(*m_program, item));
    runGuarded([&] { m_program->Dispatch(message); });
}

bool ProgramTest::itemChecked(const std::string& item) const {
    const TMenuItem* found = findItem(*m_program, item);
    return found != nullptr && found->checked();
}

std::vector<ProgramTest::MenuView> ProgramTest::menus() const {
    std::vector<MenuView> views;
    for (const auto& shown : backend.menus) {
        views.push_back(viewOf(shown));
    }
    return views;
}

ProgramTest::MenuView ProgramTest::lastMenu() const {
    return viewOf(backend.menus.back());
}

void ProgramTest::registerSlot(int slot, const std::string& name, int point, int goal,
                               const std::string& message) {
    openForm(slot);
    form.nameEdit->setText(name);
    form.pointsPerCountSpin->setPosition(point);
    form.goalSpin->setPosition(goal);
    form.goalMessageEdit->setText(message);
    press(form.okButton);
}

void ProgramTest::press(TButton* button) {
    runGuarded([&] { button->Click(); });
}

std::string ProgramTest::formCaption() const {
    return m_program->caption();
}

int ProgramTest::editedSlot() const {
    return std::stoi(m_program->edtTag->text());
}

std::string ProgramTest::focusedControl() const {
    return scenarioName(backend.focused);
}

std::string ProgramTest::shownText(const TControl* control) {
    if (const auto* edit = dynamic_cast<const TEdit*>(control)) {
        return edit->text();
    }
    if (const auto* box = dynamic_cast<const TGroupBox*>(control)) {
        return box->caption();
    }
    if (const auto* radio = dynamic_cast<const TRadioButton*>(control)) {
        return radio->caption();
    }
    if (const auto* button = dynamic_cast<const TButton*>(control)) {
        return button->caption();
    }
    ADD_FAILURE() << "no text on " << control->name();
    return {};
}

ProgramTest::SlotView ProgramTest::slot(int n) const {
    const RewardSlot& s = SlotTable[n];
    return {s.Name,        s.ResistPlaudexDateTime, s.GoalMessage, s.Point,        s.Goal,
            s.NowPoint,    s.LastPointUpDateTime,   s.Cycle,       s.CyclePattern, s.Equal,
            s.registered()};
}

ProgramTest::SettingsView ProgramTest::settings() const {
    SettingsView view;
    view.exeCounter = Settings->GetExeCounter();
    view.allClickCounter = Settings->GetAllClickCounter();
    view.allPointCounter = Settings->GetAllPointCounter();
    view.showCountStatus = Settings->GetNowPointHide();
    view.clickHistory = Settings->GetClickHistory();
    for (int n = 0; n < SlotCount; ++n) {
        view.actionNames[n] = Settings->GetPlaudexName(n);
    }
    return view;
}

namespace {

std::function<void(const ChannelReply&)> toReply(std::optional<ProgramTest::Reply>& into) {
    return [&into](const ChannelReply& r) {
        EXPECT_FALSE(into.has_value()) << "answered twice";
        into = ProgramTest::Reply{r.exitCode, r.out, r.err};
    };
}

}  // namespace

ProgramTest::Reply ProgramTest::request(const std::string& verb, const std::string& argument,
                                        CallerWaiting callerWaiting) {
    std::optional<Reply> reply;
    sendRequest(verb, argument, reply, std::move(callerWaiting));
    while (!reply && backend.runLater() > 0) {
    }
    EXPECT_TRUE(reply.has_value()) << "never answered";
    return reply.value_or(Reply{});
}

void ProgramTest::sendRequest(const std::string& verb, const std::string& argument,
                              std::optional<Reply>& into, CallerWaiting callerWaiting) {
    ChannelRequest request{verb, argument};
    request.callerWaiting = std::move(callerWaiting);
    m_program->TakeRequest(request, toReply(into));
}

void ProgramTest::sendRequestBeforeStart(const std::string& verb, const std::string& argument,
                                         std::optional<Reply>& into) {
    Form1 = nullptr;
    PassRequestToForm({verb, argument}, toReply(into));
}

ProgramTest::Reply ProgramTest::offline(const std::string& verb, const std::string& argument) {
    CommandLine command;
    command.action = verb == "undo"    ? CommandAction::Undo
                     : verb == "count" ? CommandAction::Count
                                       : CommandAction::Status;
    command.json = verb == "status-json";
    command.target = argument;
    std::ostringstream out, err;
    const int code = RunActionCommandLine(command, out, err);
    return {code, out.str(), err.str()};
}

void ProgramTest::onCommit(void (*hook)(const std::string& tempPath)) {
    g_iniCommitHookForTesting = hook;
}

const void* ProgramTest::mainWindow() const {
    return m_program.get();
}

void ProgramTest::runGuarded(const std::function<void()>& body) {
    m_app->invokeGuarded(body);
}
